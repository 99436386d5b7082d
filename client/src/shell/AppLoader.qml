import QtQuick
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
    Component { id: splashView; SplashLoader { statusText: Session.statusText } }
    Component { id: failureView; BootstrapError { message: loaderState.errorMessage; onRetry: loaderState.retry() } }
    Component { id: signInView; LoginPage {} }
    Component { id: mainView; IndexPage {} }
}
