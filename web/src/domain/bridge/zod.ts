import { z } from "zod";

// The schemas are checked without compiling code at run time: the page's policy forbids it, and probing for it
// with a constructed function would itself be reported as a policy violation.
z.config({ jitless: true });

export { z };
