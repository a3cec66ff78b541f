import type { Outcome, Side } from "../baccarat";

export const ROAD_PICKS = ["1", "2", "3", "majority"] as const;
export const SYSTEMS = ["martingale", "paroli", "hkcruise", "dalembert"] as const;
export const ROOM_MODES = ["multi", "single", "start", "picture", "distribution"] as const;
export const DISTRIBUTION_TYPES = ["group_sync", "subgroup_sync", "subgroup_async", "two_step"] as const;

export type RoadPick = (typeof ROAD_PICKS)[number];
export type ProgressionSystem = (typeof SYSTEMS)[number];
export type RoomMode = (typeof ROOM_MODES)[number];
export type DistributionType = (typeof DISTRIBUTION_TYPES)[number];
export type DistributionBetMode = "multi" | "single";
export type PictureMark = Side | "";

/** The picture grid runs down a column, then on to the next one. */
export const PICTURE_ROWS = 6;
export const PICTURE_COLUMNS = 18;
export const PICTURE_CELLS = PICTURE_ROWS * PICTURE_COLUMNS;

export const MAX_JUMP_STEP = 30;
export const DEFAULT_DALEMBERT_STEPS = 30;
export const TWO_STEP_TRIGGER = 2;

/** One row of the condition table: when the last results read `pattern`, bet `bet`. */
export interface PatternEntry {
  id: string;
  pattern: Outcome[];
  bet: Side;
  exact?: true;
}

export interface StrategyPattern {
  id: string;
  type: "normal" | "chinese";
  name: string;
  /** The last element of each sequence is the side to bet. */
  sequences: Outcome[][];
  active: boolean;
  /** The result just before the matched shape must differ from the shape's first letter. */
  exact?: true;
  chineseType?: RoadPick;
  /** The lock against edits: a salted digest or, in an older record, the digits themselves. */
  password?: string;
}

export interface StepPreset {
  id: string;
  type: ProgressionSystem;
  name: string;
  /** One amount per step; for d'Alembert the start amount and the change amount. */
  amounts: number[];
  active: boolean;
  stopOnWin: boolean;
  stopOnMaxStepLose: boolean;
  dalembertMaxStep: number;
}

/** How automatic betting decides. Amounts are whole won; a stop, target or alert of 0 is off. */
export interface LiveStrategy {
  entries: PatternEntry[];
  chineseRoad: RoadPick | "";
  system: ProgressionSystem;
  /** The stake of each step; a step of 0 passes without a stake. */
  ladder: number[];
  roomMode: RoomMode;
  reverse: boolean;
  waitAfterWin: number;
  waitAfterLoss: number;
  resetOnShuffle: boolean;
  stopWin: number;
  stopLoss: number;
  /** Rounds of a shoe, ties not counted. */
  betRange: { from: number; to: number };
  resetTargetProfit: number;
  alertStep: number;
  restartAfterMinutes: number;
  allInOnShortage: boolean;
  naturalOnly: boolean;
  singleHoldOnLoss: number;
  singleHoldOnWin: number;
  startFromRound: number;
  startRememberPattern: boolean;
  startJumpStep: number;
  pictureCells: PictureMark[];
  pictureRepeat: boolean;
  /** 0 starts at once, 1 at the first round of a new shoe. */
  pictureStartRound: number;
  distributionType: DistributionType;
  distributionTriggerStep: number;
  distributionBetMode: DistributionBetMode;
  stopOnWin: boolean;
  stopOnMaxStepLose: boolean;
  dalembertMaxStep: number;
  /** Multi rooms only: all tables share one step line. */
  carryStep: boolean;
  /** Kept on this device only, as are the presets. */
  patterns: StrategyPattern[];
  stepPresets: StepPreset[];
}

/** The order of the keys is the order in which the server receives them. */
export const DEFAULT_STRATEGY: Readonly<LiveStrategy> = {
  entries: [],
  chineseRoad: "",
  system: "martingale",
  ladder: [5_000, 10_000, 20_000, 40_000, 80_000],
  roomMode: "multi",
  reverse: false,
  waitAfterWin: 0,
  waitAfterLoss: 0,
  resetOnShuffle: true,
  stopWin: 0,
  stopLoss: 0,
  betRange: { from: 1, to: 999 },
  resetTargetProfit: 10_000,
  alertStep: 5,
  restartAfterMinutes: 0,
  allInOnShortage: true,
  naturalOnly: false,
  singleHoldOnLoss: 1,
  singleHoldOnWin: 0,
  startFromRound: 3,
  startRememberPattern: true,
  startJumpStep: 4,
  pictureCells: Array<PictureMark>(PICTURE_CELLS).fill(""),
  pictureRepeat: false,
  pictureStartRound: 0,
  distributionType: "group_sync",
  distributionTriggerStep: 0,
  distributionBetMode: "multi",
  stopOnWin: false,
  stopOnMaxStepLose: false,
  dalembertMaxStep: 0,
  carryStep: false,
  patterns: [],
  stepPresets: [],
};
