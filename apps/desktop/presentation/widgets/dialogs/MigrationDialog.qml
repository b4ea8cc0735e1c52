import Norvane.Desktop

// Shown once, at the first start of this version.
DesktopDialog {
    iconPath: Icons.info
    title: qsTrId("migration.dialog_title")
    primaryLabel: qsTrId("migration.acknowledge")

    DialogText {
        objectName: "message"
        text: qsTrId("migration.dialog_message")
    }
}
