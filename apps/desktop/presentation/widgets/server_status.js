.pragma library

// What the page shows for each server status (the status by its name).

function getStatusText(status) {
    switch (status) {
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
