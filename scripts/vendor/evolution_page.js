// The vendor window's page functions for native input on Evolution's multiplay page.
import { installEvolutionPage } from "./evolution_page/install";

installEvolutionPage(window);
