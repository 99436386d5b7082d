#pragma once
#include <QObject>

namespace rv {

// Where start-up stands; published by the session controller.
namespace Bootstrap {
Q_NAMESPACE
enum class Phase { idle, loading, ready, error };
Q_ENUM_NS(Phase)
}  // namespace Bootstrap

using BootstrapPhase = Bootstrap::Phase;

}  // namespace rv
