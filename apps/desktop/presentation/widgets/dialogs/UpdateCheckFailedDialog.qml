import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// A manual update check that got no usable answer: why, briefly, and a Retry. The
// caller runs the check again when the dialog finishes with "retry".
DesktopDialog {
    id: dialog

    // "noConnection", "hostNotFound", "timeout", "serverError" or "unreadableAnswer".
    property string failure
    // The server's HTTP status, for "serverError".
    property int statusCode

    iconPath: Icons.cloudOff
    title: qsTrId("update.checkFailed")
    primaryLabel: qsTrId("update.retry")
    primaryAction: () => "retry"
    secondaryLabel: qsTrId("update.close")

    function _reason() {
        switch (failure) {
        case "hostNotFound": return qsTrId("update.failedHostNotFound");
        case "timeout": return qsTrId("update.failedTimeout");
        case "unreadableAnswer": return qsTrId("update.failedUnreadable");
        case "serverError": return qsTrId("update.failedServerError").split("{status}").join(String(statusCode));
        default: return qsTrId("update.failedNoConnection");
        }
    }

    DialogText {
        objectName: "message"
        text: dialog._reason()
        font: AppTheme.bodyLarge
    }
}
