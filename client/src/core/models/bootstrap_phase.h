#pragma once
#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace rv {

// Where start-up stands; published by the session controller.
namespace Bootstrap {
Q_NAMESPACE
QML_ELEMENT
enum class Phase { idle, loading, ready, error };
Q_ENUM_NS(Phase)
}  // namespace Bootstrap

using BootstrapPhase = Bootstrap::Phase;

}  // namespace rv
