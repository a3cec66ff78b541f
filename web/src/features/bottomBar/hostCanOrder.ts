import { useLiveController, useSessionController } from "../../state/providers";

/** Whether the connection host offers the path by which real orders go out. */
export function useHostCanOrder(): boolean {
  const client = useSessionController().client;
  const hasLive = useLiveController().live !== null;
  return hasLive && (client?.supports("realOrders") ?? false);
}
