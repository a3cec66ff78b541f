import { isSiblingEdition } from "../../state/edition";
import { useDashUi } from "../../ui/dashboardUi";
import { Dashboard } from "../dashboard/Dashboard";
import { useCycleConfirm } from "../dashboard/run/cycleConfirm";
import { SingleRoom } from "../single/SingleRoom";

/** The screens of a connected session, loaded apart from the connect screen so that it paints without them. */
export function ConnectedScreen() {
  const screen = useDashUi((state) => state.screen);
  // The roulette edition has only the one-room screen.
  return (
    <>
      <CycleConfirm />
      {screen === "single" || isSiblingEdition() ? <SingleRoom /> : <Dashboard />}
    </>
  );
}

/** A finished two-step cycle asks its question on either screen. */
function CycleConfirm() {
  useCycleConfirm();
  return null;
}
