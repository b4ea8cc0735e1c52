import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// The result of a manual check that found nothing newer (or failed).
DesktopDialog {
    id: dialog

    property string version

    iconPath: Icons.checkCircle
    title: qsTrId("update.noUpdates")
    primaryLabel: qsTrId("update.ok")

    DialogText {
        objectName: "message"
        text: qsTrId("update.currentVersion").split("{version}").join(dialog.version)
        font: AppTheme.bodyLarge
    }
}
