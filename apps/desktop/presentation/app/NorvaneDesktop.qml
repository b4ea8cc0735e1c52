import QtQuick
import Norvane.Foundation
import Norvane.Desktop

// The root view: the screen states around the localisation facility around
// the main window's view.
BlocsWrapper {
    id: blocs

    MultiWrapper {
        anchors.fill: parent
        wrappers: [
            Component {
                LocalizationWrapper {
                    path: "assets/translations"
                }
            }
        ]
        child: Component {
            DesktopApp {
                serverBloc: blocs.serverBloc
                settingsBloc: blocs.settingsBloc
            }
        }
    }
}
