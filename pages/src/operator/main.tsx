// Start of the operator page: the page-wide loggers first, then the window, rendered in strict
// mode into the element with id "root".
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import "./styles/app.css";

window.addEventListener("unhandledrejection", (e) => console.error("[Vantor] Unhandled promise rejection:", e.reason));
window.addEventListener("error", (e) => console.error("[Vantor] Uncaught error:", e.error ?? e.message));

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
