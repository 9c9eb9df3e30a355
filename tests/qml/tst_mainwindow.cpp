#include "mivaroqml.h"
#include "mivaroresources.h"
#include "quicktestharness.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>

// Gives the QML tests what start-up gives the screens before "qrc:/main.qml" loads.
class MainWindowSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        MivaroResources::init();
        MivaroQml::init();
        MivaroQml::registerStyle();
        QFile appFont(QStringLiteral(":/fonts/appFont"));
        QFile iconFont(QStringLiteral(":/fonts/MivaroIcons"));
        if (appFont.open(QIODevice::ReadOnly) && iconFont.open(QIODevice::ReadOnly)) {
            const int id = QFontDatabase::addApplicationFontFromData(appFont.readAll());
            QFontDatabase::addApplicationFontFromData(iconFont.readAll());
            QGuiApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id).value(0)));
        }
        QDir().mkpath(QStringLiteral(MIVARO_ARTIFACTS_DIR));
    }
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("artifactsFolder"),
                                                  QStringLiteral(MIVARO_ARTIFACTS_DIR));
        engine->rootContext()->setContextProperty(QStringLiteral("shots"), this);
    }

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
