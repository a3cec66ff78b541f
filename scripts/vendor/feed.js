// The vendor window's feed: rooms, rounds, cards, results and the balance, published through `live_publish`.
import hosts from "../../resources/vendor-hosts.json";
import { installFeed } from "./feed/install";

const speedHost = (host) => {
  const plain = host.toLowerCase().replace(/\.+$/, "");
  return plain === hosts.speedHost || plain.endsWith(`.${hosts.speedHost}`);
};

installFeed(window, speedHost);
