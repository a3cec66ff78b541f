// The order relay of the vendor window: the native side hands it the orders of tables it does not press itself.
import hosts from "../../resources/vendor-hosts.json";
import { installOrderRelay } from "./order_relay/relay";

installOrderRelay(window, (host) => {
  const plain = host.toLowerCase().replace(/\.+$/, "");
  return plain === hosts.speedHost || plain.endsWith(`.${hosts.speedHost}`);
});
