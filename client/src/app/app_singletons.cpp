#include "app/app_singletons.h"

#include <QQmlEngine>

namespace rv {

namespace app_singletons {
QByteArray propertyName(const char* name) { return QByteArrayLiteral("_ravelto_singleton_") + name; }
}  // namespace app_singletons

QObject* engineSingleton(QQmlEngine* engine, const char* name) {
  if (engine == nullptr) return nullptr;
  QObject* object = engine->property(app_singletons::propertyName(name).constData()).value<QObject*>();
  // The engine would otherwise take the singleton as its own and delete it with itself.
  if (object != nullptr) QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
  return object;
}

void setEngineSingleton(QQmlEngine& engine, const char* name, QObject* object) {
  engine.setProperty(app_singletons::propertyName(name).constData(), QVariant::fromValue(object));
}

}  // namespace rv
