// The page of a window's menu, a small window of the layer's own. Its items come from the layer through
// `__quorvaneMenuShow`; a press goes back as the layer's own command.
(() => {
  const host = globalThis.__quorvaneHost;
  if (host === undefined) return;

  function show(items) {
    const list = document.createElement("div");
    list.className = "items";
    for (const item of items) {
      const button = document.createElement("button");
      button.type = "button";
      button.dataset.item = item.id;
      const mark = item.checked === undefined ? "" : item.checked ? "\u2713 " : "\u2003";
      button.textContent = mark + item.label;
      button.addEventListener("click", () => {
        host.invoke("menu_item_pressed", { id: item.id }).catch(() => {});
      });
      list.append(button);
    }
    document.body.replaceChildren(list);
  }

  Object.defineProperty(globalThis, "__quorvaneMenuShow", { value: show });
})();
