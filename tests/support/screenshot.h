#pragma once

#include <QImage>
#include <QPixmap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QScreen>
#include <QString>

namespace MivaroTest {

// Saves what `item` shows on its window (a window's contentItem too) as a PNG at
// `path`: the window as the screen shows it, cut to the item. An item grab of its own
// draws the clipped, transparent areas of the software backend black, and
// QQuickWindow::grabWindow gives nothing on the offscreen platform.
inline bool saveShot(QQuickItem *item, const QString &path)
{
    if (!item || !item->window())
        return false;
    QQuickWindow *window = item->window();
    const QImage frame = window->screen()->grabWindow(window->winId()).toImage();
    if (frame.isNull())
        return false;
    const qreal ratio = frame.devicePixelRatio();
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    const QRect cut = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect() & frame.rect();
    return !cut.isEmpty() && frame.copy(cut).save(path);
}

} // namespace MivaroTest
