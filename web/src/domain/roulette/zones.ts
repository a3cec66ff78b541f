// The number groups of the roulette policies: the custom presets' zones and the four zones of the zone rotation.
import { RED_NUMBERS } from "./wheel";

export interface Zone {
  name: string;
  label: string;
  /** The group name that the status lines quote. */
  group: string;
  numbers: readonly number[];
}

export interface ZonePreset {
  name: string;
  summary: string;
  zones: readonly Zone[];
}

const range = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, index) => from + index);

export const CUSTOM_PRESETS = ["quarter", "dozen", "color_range", "wheel_sector"] as const;
export type CustomPreset = (typeof CUSTOM_PRESETS)[number];

export const ZONE_PRESETS: Readonly<Record<CustomPreset, ZonePreset>> = {
  quarter: {
    name: "4등분 (범위)",
    summary: "0~9 / 10~18 / 19~27 / 28~36",
    zones: [
      { name: "A", label: "영역 A (0~9)", group: "가", numbers: range(0, 9) },
      { name: "B", label: "영역 B (10~18)", group: "나", numbers: range(10, 18) },
      { name: "C", label: "영역 C (19~27)", group: "다", numbers: range(19, 27) },
      { name: "D", label: "영역 D (28~36)", group: "라", numbers: range(28, 36) },
    ],
  },
  dozen: {
    name: "더즌 기반",
    summary: "1~12 / 13~24 / 25~36",
    zones: [
      { name: "A", label: "영역 A (1~12)", group: "가", numbers: range(1, 12) },
      { name: "B", label: "영역 B (13~24)", group: "나", numbers: range(13, 24) },
      { name: "C", label: "영역 C (25~36)", group: "다", numbers: range(25, 36) },
    ],
  },
  color_range: {
    name: "색상+대소",
    summary: "빨소 / 빨대 / 검소 / 검대",
    zones: [
      { name: "A", label: "영역 A (빨소)", group: "가", numbers: range(1, 18).filter((n) => RED_NUMBERS.has(n)) },
      { name: "B", label: "영역 B (빨대)", group: "나", numbers: range(19, 36).filter((n) => RED_NUMBERS.has(n)) },
      { name: "C", label: "영역 C (검소)", group: "다", numbers: range(1, 18).filter((n) => !RED_NUMBERS.has(n)) },
      { name: "D", label: "영역 D (검대)", group: "라", numbers: range(19, 36).filter((n) => !RED_NUMBERS.has(n)) },
    ],
  },
  wheel_sector: {
    name: "휠 섹터",
    summary: "휠에서 가까운 번호끼리 세 묶음",
    zones: [
      {
        name: "A",
        label: "영역 A (휠 17칸)",
        group: "가",
        numbers: [22, 18, 29, 7, 28, 12, 35, 3, 26, 0, 32, 15, 19, 4, 21, 2, 25],
      },
      { name: "B", label: "영역 B (휠 12칸)", group: "나", numbers: [27, 13, 36, 11, 30, 8, 23, 10, 5, 24, 16, 33] },
      { name: "C", label: "영역 C (휠 8칸)", group: "다", numbers: [1, 20, 14, 31, 9, 17, 34, 6] },
    ],
  },
};

export const zoneOfNumber = (preset: ZonePreset, n: number): Zone | undefined =>
  preset.zones.find((zone) => zone.numbers.includes(n));

/** The zones of the rotation: three dozens, and the six numbers around zero. */
export const ROTATION_ZONES = [
  { name: "1구역 (1~12)", token: "1D", numbers: range(1, 12), payout: 2 },
  { name: "2구역 (13~24)", token: "2D", numbers: range(13, 24), payout: 2 },
  { name: "3구역 (25~36)", token: "3D", numbers: range(25, 36), payout: 2 },
  { name: "4구역 (0 주변)", token: "ZERO6", numbers: [35, 3, 26, 0, 32, 15], payout: 35 },
] as const;

export const ZERO_NEAR = [35, 3, 26, 0, 32, 15] as const;
export const CORE_FOUR = [0, 7, 17, 23] as const;
