// The day of the last rail suggestion the operator has seen: the collapsed rail shows no suggestion of that day
// again, and opening the rail counts as seeing yesterday's.
import { readText, writeText } from "../../state/storage";

const NUDGE_SEEN_KEY = "tolvek-user.ai.nudge-seen";

export const nudgeSeenDay = (): string | null => readText(NUDGE_SEEN_KEY);

export const markNudgeSeen = (day: string): void => writeText(NUDGE_SEEN_KEY, day);
