.pragma library

// What the page shows for each server status (the status by its name).

// A failed start reads as one, and says so while it is retried (also during
// an attempt).
function getStatusText(status, retrying) {
    if (retrying && (status === "error" || status === "starting")) return "status.retrying";
    switch (status) {
    case "error": return "status.couldNotStart";
    case "starting": return "status.starting";
    case "running": return "status.serverRunning";
    case "stopping": return "status.stopping";
    default: return "status.serverStopped";
    }
}

function getColor(status) {
    switch (status) {
    case "running": return "#4CAF50";
    case "starting":
    case "stopping": return "#FFA726";
    default: return "#E53935";
    }
}

function isBusy(status) {
    return status === "starting" || status === "stopping";
}
