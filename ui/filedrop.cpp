#include "ui/filedrop.h"

#include "physfile/physfile.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QWidget>

namespace vantrel::ui {
namespace {

// The one local physics file a drag carries, or empty: several files, a
// folder, another kind of file or a remote address are not taken. The file
// is copied, never moved: a source that moves would delete what was loaded.
QString draggedPhysicsFile(const QDropEvent& event) {
    const QMimeData* data = event.mimeData();
    if (!data || !data->hasUrls() || !(event.possibleActions() & Qt::CopyAction)) {
        return {};
    }
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile()) {
        return {};
    }
    const QString path = urls.constFirst().toLocalFile();
    const QFileInfo file(path);
    if (file.isDir() || file.suffix().compare(physicsFileSuffix(), Qt::CaseInsensitive) != 0) {
        return {};
    }
    return path;
}

bool isDrag(QEvent::Type type) {
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

} // namespace

PhysicsFileDrop::PhysicsFileDrop(QWidget& window, std::function<void(const QString&)> load)
    : QObject(&window)
    , m_load(std::move(load)) {
    window.setAcceptDrops(true);
    window.installEventFilter(this);
    for (QWidget* child : window.findChildren<QWidget*>()) {
        if (child->acceptDrops()) {
            child->installEventFilter(this);
        }
    }
}

bool PhysicsFileDrop::eventFilter(QObject* watched, QEvent* event) {
    if (!isDrag(event->type())) {
        return QObject::eventFilter(watched, event);
    }
    auto* drag = static_cast<QDropEvent*>(event);
    if (watched != parent() && !drag->mimeData()->hasUrls()) {
        return QObject::eventFilter(watched, event);
    }
    answer(*drag);
    return true;
}

void PhysicsFileDrop::answer(QDropEvent& drag) {
    const QString path = draggedPhysicsFile(drag);
    if (path.isEmpty()) {
        drag.ignore();
        return;
    }
    drag.setDropAction(Qt::CopyAction);
    drag.accept();
    if (drag.type() == QEvent::Drop) {
        QMetaObject::invokeMethod(
            this, [this, path] { m_load(path); }, Qt::QueuedConnection);
    }
}

} // namespace vantrel::ui
