import { createRoot } from "react-dom/client";
import { StrictMode } from "react";

function App() {
  return <div className="app" />;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
