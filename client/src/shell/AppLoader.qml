import QtQuick
import QtQuick.Controls
import Ravelto
import Ravelto.Core

// The app's home: shows the splash, the start-up failure, the sign-in page or
// the main window from the session controller's state; never navigates.
Item {
    id: root
    AppLoaderState {
        id: loaderState
        session: Session
    }
    Loader {
        anchors.fill: parent
        sourceComponent: {
            switch (loaderState.screen) {
            case AppLoaderState.StartupError: return failureView
            case AppLoaderState.Main: return mainView
            case AppLoaderState.SignIn: return signInView
            default: return splashView
            }
        }
    }
    // A server the supervisor is bringing back (it crashed or stopped
    // answering) is said over the sign-in page and the main window until it
    // answers again. The start-up failure already says the server is not
    // there, with its own retry.
    Rectangle {
        objectName: "serverReconnecting"
        visible: Session.serverReconnecting && (loaderState.screen === AppLoaderState.SignIn
                                                || loaderState.screen === AppLoaderState.Main)
        z: 100
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: Theme.spacingSm
        width: reconnectingText.implicitWidth + 2 * Theme.spacingLg
        height: reconnectingText.implicitHeight + Theme.spacingMd
        radius: height / 2
        color: Theme.toastDark
        Label {
            id: reconnectingText
            objectName: "serverReconnectingText"
            anchors.centerIn: parent
            text: "Reconnecting to the till\u2019s server\u2026"
            color: Theme.onBrand
            font.pixelSize: Theme.fontLabel
        }
    }
    Component { id: splashView; SplashLoader { statusText: Session.statusText } }
    Component {
        id: failureView
        BootstrapError {
            message: loaderState.errorMessage
            problem: Session.startupProblem
            activationCommand: Session.activationCommand
            onRetry: loaderState.retry()
        }
    }
    Component { id: signInView; LoginPage {} }
    Component { id: mainView; IndexPage {} }
}
