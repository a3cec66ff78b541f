// The vendor window's feed: rooms, rounds, cards, results and the balance, published through `live_publish`.
import { installFeed } from "./feed/install";

installFeed(window);
