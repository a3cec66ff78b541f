import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { PhoneApp } from "./App";
import { PhoneController } from "./controller";
import "./phone.css";

const phone = new PhoneController();
const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <PhoneApp phone={phone} />
    </StrictMode>,
  );
}
void phone.boot();
