#include "quicktestharness.h"
#include "screenstartup.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>

// The screens over the real start-up objects: start-up's process preparations, its
// objects (timing link on this process's loopback addresses) published to the test
// engine, as the program publishes them to its own.
class MainWindowSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_startUp.prepare(); }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_startUp.publish(engine);
        engine->rootContext()->setContextProperty(QStringLiteral("shots"), this);
    }
    void cleanupTestCase() { m_startUp.reset(); }

    // Saves the window with the page shown. A grab of the whole window leaves out what
    // the page view clips, and the window's own grab is empty on the offscreen
    // platform, so the page is grabbed apart and laid over the window's grab.
    bool saveShot(QQuickWindow *window, QQuickItem *page, const QString &path)
    {
        if (!window || !page)
            return false;
        const QImage frame = grab(window->contentItem());
        const QImage content = grab(page);
        if (frame.size() != window->size() || content.isNull())
            return false;
        // The window's background is its clear colour, not an item.
        QImage shot(frame.size(), QImage::Format_RGB32);
        shot.fill(window->color());
        QPainter painter(&shot);
        painter.drawImage(0, 0, frame);
        painter.fillRect(QRectF(page->mapToScene(QPointF()), page->size()), window->color());
        painter.drawImage(page->mapToScene(QPointF()), content);
        painter.end();
        return shot.save(path);
    }

private:
    ScreenStartup m_startUp{QStringLiteral(MIVARO_ARTIFACTS_DIR)};

    static QImage grab(QQuickItem *item)
    {
        const QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
        if (!result)
            return {};
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        return ready.wait(5000) ? result->image() : QImage();
    }
};

MIVARO_QUICK_TEST_MAIN_WITH_SETUP(tst_mainwindow, MainWindowSetup)
#include "tst_mainwindow.moc"
