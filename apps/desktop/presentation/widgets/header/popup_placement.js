.pragma library

// Where a header popup opens: centred under its button as if it were 280
// pixels wide, kept 16 pixels inside the window's edges, the left edge
// winning on a window too narrow for both. `button` is the button's
// rectangle in window coordinates; null when the button has no size yet.
function placePopup(button, windowWidth) {
    if (!button || button.width <= 0 || button.height <= 0) return null;
    let left = button.x + button.width / 2 - 140;
    if (left + 280 > windowWidth - 16) left = windowWidth - 280 - 16;
    if (left < 16) left = 16;
    return { x: left, y: button.y + button.height + 4 };
}
