// The page reaches native code through the shell's internal bridge: the
// public script global is switched off in this application.
const bridge = window.__ulmokBridge;
const invoke = (cmd, args) => bridge.invoke(cmd, args);

let greetInputEl = null;
let greetMsgEl = null;

async function greet() {
  // Plain text: a reply that contains markup is shown, never parsed.
  greetMsgEl.textContent = await invoke("greet", { name: greetInputEl.value });
}

window.addEventListener("DOMContentLoaded", () => {
  greetInputEl = document.querySelector("#greet-input");
  greetMsgEl = document.querySelector("#greet-msg");
  document.querySelector("#greet-form").addEventListener("submit", (e) => {
    e.preventDefault();
    greet();
  });
});
