// The "Native demo input" script, evaluated on demand as `script + "(" + request + ")"`.
import hosts from "../../resources/vendor-hosts.json";
import { nativeDemoInput } from "./demo_input/native_input";

export default function demoInput(request, root) {
  return nativeDemoInput(request, root ?? document, hosts.evolutionDomains);
}
