import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// A newer version is published: the download page, or later.
DesktopDialog {
    id: dialog

    property string currentVersion
    property string latestVersion
    // Opens the vendor's download page (AppServices, or a stand-in in tests).
    property var services: AppServices

    iconPath: Icons.systemUpdate
    title: qsTrId("update.title")
    primaryLabel: qsTrId("update.download")
    primaryAction: () => { _openWebsite(); }
    secondaryLabel: qsTrId("update.later")

    function _openWebsite() {
        services.openDownloadPage();
    }

    DialogText {
        objectName: "message"
        text: dialog.currentVersion + " → " + dialog.latestVersion
        font: AppTheme.bodyLarge
    }
}
