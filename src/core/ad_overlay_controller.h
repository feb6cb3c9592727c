#pragma once
// The advertising layer over live television: one image at a time in a
// corner, first after a short delay and then at a fixed interval, cycling
// through the operator's images. The schedule and the placement live here;
// AdOverlay.qml loads and draws the image and never takes input.

#include <QObject>
#include <QRectF>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

#include "core/export.h"
#include "core/json.h"
#include "core/player_timers.h"

// The "ads" block of the remote configuration, read tolerantly and clamped.
struct MIRAVO_EXPORT AdsConfig {
    bool enabled = false;
    QStringList images;
    int firstDelaySeconds = 20;
    int everyMinutes = 5;
    int showSeconds = 15;
    QString position = QStringLiteral("bottom_right");
    int sizePercent = 30;

    // Enabled and with at least one usable image.
    bool active() const { return enabled && !images.isEmpty(); }
    bool left() const { return position.endsWith(QLatin1String("left")); }
    bool top() const { return position.startsWith(QLatin1String("top")); }
    static AdsConfig fromJson(const Json &block);
    // Where an image of the given size is drawn in a layer of W × H: in its
    // corner, fitted inside the box and never enlarged.
    QRectF placement(double layerWidth, double layerHeight, double imageWidth, double imageHeight) const;
};

class MIRAVO_EXPORT AdOverlayController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantMap block READ block WRITE setBlock NOTIFY blockChanged)
    Q_PROPERTY(QString currentImage READ currentImage NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)

public:
    enum Timer { ScheduleTimer = 1, HideTimer };

    explicit AdOverlayController(QObject *parent = nullptr);
    ~AdOverlayController() override;

    QVariantMap block() const { return m_block; }
    void setBlock(const QVariantMap &block);
    void setBlockJson(const Json &block);
    const AdsConfig &config() const { return m_config; }
    QString currentImage() const { return m_current; }
    bool shown() const { return m_visible; }

    // The view has finished loading an image it was asked for.
    Q_INVOKABLE void imageLoaded(const QString &url, bool ok);
    Q_INVOKABLE QRectF placement(double layerWidth, double layerHeight, double imageWidth,
                                 double imageHeight) const {
        return m_config.placement(layerWidth, layerHeight, imageWidth, imageHeight);
    }

    // Tests: timers on a manual clock (not owned), and the shared counter.
    void setTimers(PlayerTimers *timers) { m_timers = timers; }
    static void setImageCounter(quint64 value);

signals:
    void blockChanged();
    void changed();
    // Load this image into the image cache, then call imageLoaded().
    void loadRequested(const QString &url);

private:
    void apply(const Json &block);
    void _schedule(bool first);
    void _show();

    QVariantMap m_block;
    AdsConfig m_config;
    bool m_started = false;
    QString m_current;
    bool m_visible = false;
    std::unique_ptr<QtPlayerTimers> m_ownTimers;
    PlayerTimers *m_timers;
};
