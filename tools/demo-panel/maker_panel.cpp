/*
 * Answers the HTTP requests below the panel's base path. handle() picks a branch by the path
 * pieces and either builds the reply itself or passes the Exchange to a service method. Profiles,
 * their stored data and fault reports live in one SQLite file, reached through a named connection,
 * so open() has to succeed before those services are used. The configuration and the extra events
 * live in memory: config() layers the startup and operator patches over built-in values on each
 * call. Events are not stored anywhere; they are computed from the channel names and the clock.
 */
#include "maker_panel.h"

#include "artwork.h"
#include "http_server.h"
#include "util.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtSql/QSqlError>
#include <QtSql/QSqlQuery>

#include <cmath>

namespace demo {

using json = nlohmann::ordered_json;

namespace {

// The palette sent with the profile list. The first entry is also the colour a profile gets when
// the request names none, so reordering the list changes that default.
const char *const kColours[] = {"#E53935", "#8E24AA", "#1E88E5", "#00ACC1",
                                "#43A047", "#FB8C00", "#F4511E", "#6D4C41"};
// Checked on create and announced as "max". The two seeded profiles count towards it, which leaves
// room for three more on a seeded account.
constexpr int kMaxProfiles = 5;
// Compared with the UTF-8 JSON text that is about to be stored, not with the request body. A
// record of exactly 2,097,152 bytes still fits.
constexpr qsizetype kMaxRecordBytes = 2 * 1024 * 1024;
// Announced as the length of the speed-test reply, so the producer in velocidad() has to deliver
// exactly 67,108,864 bytes.
constexpr qint64 kSpeedFileBytes = 64LL * 1024 * 1024;

// The id is the file name in the avatar's link and what a profile refers to; the name is the
// caption drawn on the picture. Names hold accented letters and must be read as UTF-8.
struct Avatar {
    const char *id;
    const char *name;
};
const Avatar kAvatars[] = {{"leon", "León"},         {"panda", "Panda"},   {"zorro", "Zorro"},
                           {"gato", "Gato"},         {"perro", "Perro"},   {"buho", "Búho"},
                           {"tigre", "Tigre"},       {"conejo", "Conejo"}, {"koala", "Koala"},
                           {"pinguino", "Pingüino"}, {"robot", "Robot"},   {"astronauta", "Astronauta"}};

// events() picks teams with an index from 0 to 7, so a row needs all eight names filled in.
struct League {
    const char *name;
    const char *teams[8];
};
// A channel finds its league by hash modulo the number of rows. Adding or moving a row therefore
// gives existing channels different matches.
const League kLeagues[] = {
    {"Liga MX",
     {"América", "Guadalajara", "Cruz Azul", "Pumas UNAM", "Tigres UANL", "Monterrey", "Toluca", "León"}},
    {"LaLiga",
     {"Real Madrid", "Barcelona", "Atlético de Madrid", "Sevilla", "Real Betis", "Valencia", "Villarreal",
      "Athletic Club"}},
    {"Copa Libertadores",
     {"Boca Juniors", "River Plate", "Flamengo", "Palmeiras", "Peñarol", "Nacional", "Colo-Colo", "Olimpia"}},
    {"Liga Profesional Argentina",
     {"Racing Club", "Independiente", "San Lorenzo", "Estudiantes", "Vélez Sarsfield", "Talleres", "Lanús",
      "Huracán"}},
    {"Premier League",
     {"Liverpool", "Arsenal", "Chelsea", "Manchester City", "Manchester United", "Tottenham", "Newcastle",
      "Aston Villa"}},
    {"NBA", {"Lakers", "Celtics", "Warriors", "Heat", "Bulls", "Knicks", "Spurs", "Nuggets"}},
};

// Compact output on one line. The replace handler turns invalid UTF-8 into the replacement
// character; the default handler would throw on such text, which can come in with a request.
QByteArray dump(const json &j) {
    return QByteArray::fromStdString(j.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Tolerant readers, in the spirit of what the app does with our answers.
QString text(const json &obj, const char *key) {
    // The const operator[] needs a key that exists, so non-objects and absent keys have to leave
    // here. An absent key and a null both read as an empty string.
    if (!obj.is_object() || !obj.contains(key)) return {};
    const json &v = obj[key];
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return {};
    return QString::fromStdString(v.dump(-1, ' ', false, json::error_handler_t::replace));
}

// Accepts integers, floats and numeric strings, cutting off any fraction: 7, 7.9, "7" and " 7.9 "
// all give 7. Booleans, nulls, arrays and other text give the fallback.
qint64 integer(const json &obj, const char *key, qint64 fallback = 0) {
    if (!obj.is_object() || !obj.contains(key)) return fallback;
    const json &v = obj[key];
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Converting a double outside the qint64 range is undefined behaviour. The bound of 9e18
        // sits just under 2^63, about 9.22e18, and NaN and infinity are turned away first.
        return std::isfinite(d) && std::fabs(d) < 9e18 ? qint64(d) : fallback;
    }
    if (v.is_string()) {
        bool ok = false;
        const QString s = QString::fromStdString(v.get<std::string>()).trimmed();
        // Whole numbers are tried before doubles because a double holds just 53 bits of precision
        // and would round a long id.
        const qint64 n = s.toLongLong(&ok);
        if (ok) return n;
        const double d = s.toDouble(&ok);
        return ok && std::isfinite(d) && std::fabs(d) < 9e18 ? qint64(d) : fallback;
    }
    return fallback;
}

// Booleans are handled first because integer() does not read them. Otherwise 1 and "1" count as
// set, while 2 and the string "true" do not.
bool flag(const json &obj, const char *key) {
    if (obj.is_object() && obj.contains(key) && obj[key].is_boolean()) return obj[key].get<bool>();
    return integer(obj, key) == 1;
}

json error(const QString &message) {
    return json{{"error", message.toStdString()}};
}

// Turns a display name into the file name of its badge link. Compatibility decomposition splits an
// accented letter into the plain letter and a combining mark, and the loop drops the mark:
// "Atlético de Madrid" becomes "atletico-de-madrid". The alphabet has to stay in step with the
// pattern handle() applies to badge links.
QString slug(const QString &name) {
    QString s = name.normalized(QString::NormalizationForm_KD).toLower();
    QString out;
    for (QChar c : s) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            out += c;
        else if (c == QLatin1Char(' ') || c == QLatin1Char('-'))
            out += QLatin1Char('-');
    }
    // The badge route accepts at most 64 characters, so a longer slug would lead to a 404.
    return out.left(64);
}

} // namespace

// The artwork is kept by reference and has to outlive the panel.
MakerPanel::MakerPanel(Options options, Artwork &artwork) : m_opt(std::move(options)), m_art(artwork) {}

MakerPanel::~MakerPanel() {
    // The name is empty if open() was never called. The inner braces end the temporary database
    // handle before removeDatabase(), since Qt expects no handle to be in use when a connection is
    // removed.
    if (!m_connection.isEmpty()) {
        { QSqlDatabase::database(m_connection).close(); }
        QSqlDatabase::removeDatabase(m_connection);
    }
}

// Creates the directory, the connection and the tables. On failure it returns false with the
// reason in errorText, which must not be null.
bool MakerPanel::open(QString *errorText) {
    // SQLite creates the database file but not the directory that holds it.
    QDir().mkpath(m_opt.dataDir);
    // The other methods fetch the connection by this name. Qt replaces a connection when the same
    // name is added again, so a process should have one open panel at a time.
    m_connection = QStringLiteral("panel");
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    db.setDatabaseName(m_opt.dataDir + QStringLiteral("/panel.sqlite"));
    if (!db.open()) {
        *errorText = db.lastError().text();
        return false;
    }
    // These statements run on each start, and IF NOT EXISTS lets them pass over existing tables.
    // For the same reason, a column added here does not reach a database that already exists.
    // AUTOINCREMENT keeps SQLite from giving a deleted profile's id to a new one.
    const char *schema[] = {
        "PRAGMA journal_mode=WAL",
        "CREATE TABLE IF NOT EXISTS profiles (id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL, "
        "name TEXT NOT NULL, color TEXT NOT NULL, kid INTEGER NOT NULL DEFAULT 0, avatar TEXT NOT NULL "
        "DEFAULT '')",
        "CREATE INDEX IF NOT EXISTS profiles_account ON profiles(account)",
        "CREATE TABLE IF NOT EXISTS records (profile_id INTEGER PRIMARY KEY, data TEXT NOT NULL, "
        "updated INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS accounts (account TEXT PRIMARY KEY, seeded INTEGER NOT NULL)",
        "CREATE TABLE IF NOT EXISTS fallas (id INTEGER PRIMARY KEY AUTOINCREMENT, received INTEGER NOT NULL, "
        "body TEXT NOT NULL)",
    };
    // Stops at the first statement that fails; those before it stay applied.
    for (const char *sql : schema) {
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(sql))) {
            *errorText = q.lastError().text();
            return false;
        }
    }
    return true;
}

// Builds the document afresh on each call, so a patch shows in the next request and a reset needs
// no undo.
json MakerPanel::config() const {
    json ads = {{"enabled", true},    {"images", json::array()}, {"first_delay_seconds", 20},
                {"every_minutes", 5}, {"show_seconds", 15},      {"position", "bottom_right"},
                {"size_percent", 30}};
    // The numbers 1 to 3 must match the range and the titles in the "ads" branch of handle().
    for (int i = 1; i <= 3; ++i)
        ads["images"].push_back((m_opt.panelUrl + QStringLiteral("/ads/%1.png").arg(i)).toStdString());
    json infantil = {
        {"live", {"INFANTIL", "KID"}}, {"vod", {"INFANTIL", "FAMILIA"}}, {"series", {"INFANTIL"}}};
    if (!m_opt.kidsPin.isEmpty())
        infantil["pin_sha"] = QCryptographicHash::hash(m_opt.kidsPin.toUtf8(), QCryptographicHash::Sha256)
                                  .toHex()
                                  .toStdString();
    json doc = {
        {"windows", {{"dns", m_opt.xtreamUrl.toStdString()}}},
        {"vencimiento", {{"activo", true}, {"dias", 5}, {"telefono", "+507 6000-0000"}}},
        {"infantil", infantil},
        {"ads", ads},
        // No update on offer: an update must come over https from the panel's own host.
        {"mac", {{"versionCode", 0}, {"versionName", ""}, {"url", ""}, {"sha256", ""}, {"notes", ""}}},
    };
    // The operator's layer comes second and so wins over the startup file. Merging works on
    // top-level keys: a patch of {"ads": {"enabled": false}} replaces the whole "ads" object and
    // drops its images and timings.
    for (const json *layer : {&m_startup, &m_overrides})
        for (auto it = layer->begin(); it != layer->end(); ++it) {
            // A null takes the key out of the result. A later layer can still bring back a key
            // that the startup layer removed.
            if (it.value().is_null())
                doc.erase(it.key());
            else
                doc[it.key()] = it.value();
        }
    return doc;
}

// Successive patches add up, the latest value for a key winning. Nulls are stored rather than
// applied, because config() has to repeat the removal each time it rebuilds the document. Anything
// but an object is ignored.
void MakerPanel::patchConfig(const json &patch) {
    if (!patch.is_object()) return;
    for (auto it = patch.begin(); it != patch.end(); ++it)
        m_overrides[it.key()] = it.value();
}

void MakerPanel::handle(Exchange *ex, const QStringList &rest) {
    // value(0) gives an empty string for an empty list, so a request for the bare base path falls
    // through to the 404. The size checks below send a known name with extra path pieces there
    // too.
    const QString name = rest.value(0);
    if (rest.size() == 1 && name == QLatin1String("config.json")) {
        // "no-cache" makes clients revalidate before reusing a copy, so an operator's patch is not
        // hidden by an old one.
        ex->replyJson(200, dump(config()), {{"Cache-Control", "no-cache"}});
    } else if (rest.size() == 1 && name == QLatin1String("perfiles.php")) {
        perfiles(ex);
    } else if (rest.size() == 1 && name == QLatin1String("eventos.php")) {
        eventos(ex);
    } else if (rest.size() == 1 && name == QLatin1String("fallas.php")) {
        fallas(ex);
    } else if (rest.size() == 1 && name == QLatin1String("velocidad.bin")) {
        velocidad(ex);
    } else if (rest.size() == 2 && name == QLatin1String("avatars")) {
        if (rest[1] == QLatin1String("avatars.json")) {
            json list = json::array();
            for (const Avatar &a : kAvatars)
                list.push_back({{"id", a.id}, {"name", a.name}});
            ex->replyJson(200, dump(json{{"avatars", list}}));
            return;
        }
        // The name must match a table entry exactly, so pictures are made for known ids and the
        // rest get a 404.
        for (const Avatar &a : kAvatars) {
            if (rest[1] == QLatin1String(a.id) + QStringLiteral(".png")) {
                ex->reply(200, "image/png",
                          m_art.png(QStringLiteral("avatar/") + QLatin1String(a.id), Artwork::Shape::Avatar,
                                    QString::fromUtf8(a.name), {}, hashText(QLatin1String(a.id))),
                          {{"Cache-Control", "max-age=86400"}});
                return;
            }
        }
        ex->replyError(404);
    } else if (rest.size() == 2 && name == QLatin1String("ads")) {
        // Entry n - 1 belongs to image n. A new advert needs a row here, a wider range check below
        // and a higher limit in config().
        static const char *const titles[][2] = {
            {"¡Miravo Premium!", "Todos los partidos del fin de semana en 4K"},
            {"Invita a un amigo", "y recibe un mes gratis de Miravo TV"},
            {"Cine en casa", "Estrenos cada viernes, sin salir del sofá"},
        };
        // toInt() gives 0 for text that is not a number, so "x.png" ends in the same 404 as a
        // wrong extension, while "2.png" gives 2.
        const int n = rest[1].endsWith(QLatin1String(".png")) ? rest[1].chopped(4).toInt() : 0;
        if (n < 1 || n > 3) {
            ex->replyError(404);
            return;
        }
        ex->reply(200, "image/png",
                  m_art.png(QStringLiteral("ad/%1").arg(n), Artwork::Shape::Banner,
                            QString::fromUtf8(titles[n - 1][0]), QString::fromUtf8(titles[n - 1][1]),
                            mix(n * 7919)));
    } else if (rest.size() == 3 && name == QLatin1String("img") &&
               (rest[1] == QLatin1String("league") || rest[1] == QLatin1String("team"))) {
        // Badges are drawn from the slug in the link; only plain slugs are accepted.
        static const QRegularExpression plain(QStringLiteral("^([a-z0-9-]{1,64})\\.png$"));
        // captured(1) is the slug without its extension, in the form slug() writes into the event
        // links.
        const auto m = plain.match(rest[2]);
        if (!m.hasMatch()) {
            ex->replyError(404);
            return;
        }
        // The caption comes from the slug alone, so it has no accents or capitals:
        // "atletico-de-madrid" is drawn as "atletico de madrid".
        const QString words = m.captured(1).replace(QLatin1Char('-'), QLatin1Char(' '));
        ex->reply(200, "image/png",
                  m_art.png(rest[1] + QLatin1Char('/') + m.captured(1), Artwork::Shape::Badge, words, {},
                            hashText(m.captured(1))),
                  {{"Cache-Control", "max-age=86400"}});
    } else {
        ex->replyError(404);
    }
}

// Gives an account its starting profiles once. The row in accounts records the visit, so a user
// who deletes both profiles does not get them back. The row is written even with seeding turned
// off, so turning it on later affects new accounts only.
void MakerPanel::seedIfNew(const QString &account) {
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO accounts(account, seeded) VALUES (?, 1)"));
    q.addBindValue(account);
    // An ignored insert affects no rows, which is how a known account is told from a new one.
    if (!q.exec() || q.numRowsAffected() != 1 || !m_opt.seedProfiles) return;
    // A first visit finds two profiles, one of them for kids, so the demo shows both modes.
    const struct {
        const char *name;
        const char *color;
        int kid;
        const char *avatar;
    } seeds[] = {{"Principal", "#1E88E5", 0, "leon"}, {"Peques", "#FB8C00", 1, "panda"}};
    // Insertion order sets the ids, and the list is sorted by id, so "Principal" comes first.
    for (const auto &s : seeds) {
        QSqlQuery ins(db);
        ins.prepare(
            QStringLiteral("INSERT INTO profiles(account, name, color, kid, avatar) VALUES (?, ?, ?, ?, ?)"));
        ins.addBindValue(account);
        ins.addBindValue(QString::fromUtf8(s.name));
        ins.addBindValue(QString::fromLatin1(s.color));
        ins.addBindValue(s.kid);
        ins.addBindValue(QString::fromLatin1(s.avatar));
        ins.exec();
    }
}

// One POST endpoint whose "action" field selects the operation. The body and the account are
// checked before any action runs. Each path sends one answer, and a failed check answers and
// returns before anything is written.
void MakerPanel::perfiles(Exchange *ex) {
    const Request &r = ex->request();
    auto answer = [ex](int status, const json &j) { ex->replyJson(status, dump(j)); };
    if (r.method != "POST") {
        answer(405, error(QStringLiteral("Usa POST")));
        return;
    }
    // With exceptions turned off, bad JSON comes back as a discarded value, which the next check
    // turns into a 400.
    const json in = json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
    if (in.is_discarded() || !in.is_object()) {
        answer(400, error(QStringLiteral("JSON inválido")));
        return;
    }
    // text() also renders numbers, so an account sent as 123 and one sent as "123" are the same
    // account.
    const QString account = text(in, "account").trimmed();
    const QString action = text(in, "action");
    if (account.isEmpty() || account.size() > 256) {
        answer(400, error(QStringLiteral("Falta la cuenta")));
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection);

    // Looks a profile up within the account, so one line never reaches another's profiles.
    const qint64 id = integer(in, "id");
    // The statements that follow a successful check filter by id alone, so this is what ties them
    // to the account. A failed query counts as not owned.
    auto owned = [&]() {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM profiles WHERE id = ? AND account = ?"));
        q.addBindValue(id);
        q.addBindValue(account);
        return q.exec() && q.next();
    };
    // Validates the editable fields of create and update; answers and returns false on a bad one.
    QString name, color, avatar;
    // Fills name, color and avatar for the insert or update that follows. When it returns false
    // the answer has already gone out, so the caller must simply return.
    auto fields = [&]() {
        name = text(in, "name").trimmed();
        // Upper case here lets "#1e88e5" pass the pattern below, which accepts capitals only, and
        // keeps stored colours in one form.
        color = text(in, "color").trimmed().toUpper();
        avatar = text(in, "avatar").trimmed();
        if (name.isEmpty() || name.size() > 40) {
            answer(400, error(QStringLiteral("El nombre debe tener entre 1 y 40 caracteres")));
            return false;
        }
        if (color.isEmpty()) color = QString::fromLatin1(kColours[0]);
        static const QRegularExpression hex(QStringLiteral("^#[0-9A-F]{6}$"));
        if (!hex.match(color).hasMatch()) {
            answer(400, error(QStringLiteral("Color inválido")));
            return false;
        }
        if (avatar.size() > 64) {
            answer(400, error(QStringLiteral("Avatar inválido")));
            return false;
        }
        return true;
    };

    if (action == QLatin1String("list")) {
        // Seeding comes before the query so that the first list already shows the starting
        // profiles.
        seedIfNew(account);
        QSqlQuery q(db);
        q.prepare(QStringLiteral(
            "SELECT id, name, color, kid, avatar FROM profiles WHERE account = ? ORDER BY id"));
        q.addBindValue(account);
        json profiles = json::array();
        if (q.exec())
            while (q.next())
                profiles.push_back({{"id", q.value(0).toLongLong()},
                                    {"name", q.value(1).toString().toStdString()},
                                    {"color", q.value(2).toString().toStdString()},
                                    {"kid", q.value(3).toInt()},
                                    {"avatar", q.value(4).toString().toStdString()}});
        json colours = json::array();
        for (const char *c : kColours)
            colours.push_back(c);
        answer(200, {{"profiles", profiles},
                     {"colors", colours},
                     {"max", kMaxProfiles},
                     {"avatar_base", (m_opt.panelUrl + QStringLiteral("/avatars/")).toStdString()}});
    } else if (action == QLatin1String("create")) {
        if (!fields()) return;
        // Without this, a client that creates before it lists would get the seeds added later, on
        // top of what it made and past the limit.
        seedIfNew(account);
        QSqlQuery count(db);
        count.prepare(QStringLiteral("SELECT COUNT(*) FROM profiles WHERE account = ?"));
        count.addBindValue(account);
        if (count.exec() && count.next() && count.value(0).toInt() >= kMaxProfiles) {
            answer(409, error(QStringLiteral("Ya tienes %1 perfiles, el máximo").arg(kMaxProfiles)));
            return;
        }
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("INSERT INTO profiles(account, name, color, kid, avatar) VALUES (?, ?, ?, ?, ?)"));
        q.addBindValue(account);
        q.addBindValue(name);
        q.addBindValue(color);
        q.addBindValue(flag(in, "kid") ? 1 : 0);
        q.addBindValue(avatar);
        if (!q.exec()) {
            answer(500, error(QStringLiteral("No se pudo guardar")));
            return;
        }
        answer(200, {{"ok", true}, {"id", q.lastInsertId().toLongLong()}});
    } else if (action == QLatin1String("update")) {
        // Ownership is checked before the fields, so a foreign id gives a 404 even when the fields
        // are bad too.
        if (!owned()) {
            answer(404, error(QStringLiteral("El perfil no existe")));
            return;
        }
        if (!fields()) return;
        // The update writes all four columns. A request that leaves out "avatar" clears it, one
        // without "kid" sets it to 0, and one without "color" goes back to the default colour.
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("UPDATE profiles SET name = ?, color = ?, kid = ?, avatar = ? WHERE id = ?"));
        q.addBindValue(name);
        q.addBindValue(color);
        q.addBindValue(flag(in, "kid") ? 1 : 0);
        q.addBindValue(avatar);
        q.addBindValue(id);
        q.exec();
        answer(200, {{"ok", true}});
    } else if (action == QLatin1String("delete")) {
        if (!owned()) {
            answer(404, error(QStringLiteral("El perfil no existe")));
            return;
        }
        // The data goes first, so a stop between the two statements leaves a profile without data
        // rather than data without a profile. No foreign key does this cleanup.
        for (const char *sql :
             {"DELETE FROM records WHERE profile_id = ?", "DELETE FROM profiles WHERE id = ?"}) {
            QSqlQuery q(db);
            q.prepare(QString::fromLatin1(sql));
            q.addBindValue(id);
            q.exec();
        }
        answer(200, {{"ok", true}});
    } else if (action == QLatin1String("get")) {
        if (!owned()) {
            answer(404, error(QStringLiteral("El perfil no existe")));
            return;
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT data, updated FROM records WHERE profile_id = ?"));
        q.addBindValue(id);
        // A profile that has never stored anything answers with an empty object and a stamp of 0.
        json data = json::object();
        qint64 updated = 0;
        if (q.exec() && q.next()) {
            const QByteArray stored = q.value(0).toByteArray();
            data = json::parse(stored.constData(), stored.constData() + stored.size(), nullptr, false);
            // Stored text that no longer parses to an object reads as empty, while its stamp is
            // still reported.
            if (data.is_discarded() || !data.is_object()) data = json::object();
            updated = q.value(1).toLongLong();
        }
        answer(200, {{"updated", updated}, {"data", data}});
    } else if (action == QLatin1String("put")) {
        if (!owned()) {
            answer(404, error(QStringLiteral("El perfil no existe")));
            return;
        }
        if (!in.contains("data") || !in["data"].is_object()) {
            answer(400, error(QStringLiteral("Datos inválidos")));
            return;
        }
        // Values are JSON texts; anything else is kept as its JSON text so that a get gives strings back.
        json data = json::object();
        // The number 5 is stored as "5" and an object as its compact JSON text, while a string
        // stays as it is. After a get, a 5 and a "5" can no longer be told apart.
        for (auto it = in["data"].begin(); it != in["data"].end(); ++it)
            data[it.key()] = it.value().is_string()
                                 ? it.value()
                                 : json(it.value().dump(-1, ' ', false, json::error_handler_t::replace));
        const QByteArray stored = dump(data);
        if (stored.size() > kMaxRecordBytes) {
            answer(413, error(QStringLiteral("Datos demasiado grandes")));
            return;
        }
        // The clock may step back between two writes. If the stored stamp is 1000 and the clock
        // says 990, the new stamp is 1001, so a client comparing stamps still sees the later write
        // as newer.
        QSqlQuery prev(db);
        prev.prepare(QStringLiteral("SELECT updated FROM records WHERE profile_id = ?"));
        prev.addBindValue(id);
        qint64 updated = nowMs();
        if (prev.exec() && prev.next())
            updated = std::max(updated, prev.value(0).toLongLong() + 1); // stamps only ever grow
        // The whole record is replaced, not merged: a key absent from this request's "data" is
        // gone afterwards.
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("INSERT OR REPLACE INTO records(profile_id, data, updated) VALUES (?, ?, ?)"));
        q.addBindValue(id);
        q.addBindValue(QString::fromUtf8(stored));
        q.addBindValue(updated);
        if (!q.exec()) {
            answer(500, error(QStringLiteral("No se pudo guardar")));
            return;
        }
        answer(200, {{"ok", true}, {"updated", updated}});
    } else {
        answer(400, error(QStringLiteral("Acción desconocida")));
    }
}

// Computes one event per channel name, with gaps. A name's place in the request sets the state and
// the kick-off, while its hash sets the league, teams and score. Moving a channel in the request
// thus changes when it plays but not who plays.
json MakerPanel::events(const QStringList &names) const {
    // Position k in the request decides the state, so every answer has events under
    // way, upcoming and finished, whatever the time of day.
    struct Slot {
        const char *state;
        int minutes; // kick-off relative to now
    };
    const Slot plan[] = {{"in", -35}, {"pre", 45}, {"post", -150}, {"pre", 120}, {"in", -80}, {"post", -210}};
    // Rounding down to five minutes keeps kick-off times steady between nearby requests: at
    // 12:03:20 the base is 12:00:00.
    const qint64 now = nowSecs() / 300 * 300;
    json list = json::array();
    int k = 0;
    for (const QString &channel : names) {
        // Skipped channels count as well, so a gap does not shift the ones after it.
        const int position = k++;
        // Positions 6, 13, 20 and so on stay empty. The step of seven against a plan of six makes
        // the gap fall on a different slot each time.
        if (position % 7 == 6) continue; // some event channels carry nothing today
        const Slot &slot = plan[position % 6];
        const quint64 hv = hashText(channel);
        const League &league = kLeagues[hv % std::size(kLeagues)];
        const int home = int((hv >> 8) % 8);
        // Adds 1 to 7 to the home index, modulo 8, so a team cannot meet itself. With home 6 and a
        // hash part of 3 the sum is 10, which gives team 2.
        const int away = (home + 1 + int((hv >> 16) % 7)) % 8;
        // The start goes out in epoch seconds, and "time" shows the same moment in the server's
        // local time zone.
        const qint64 kick = now + slot.minutes * 60;
        json ev = {
            {"channel", channel.toStdString()},
            {"time", QDateTime::fromSecsSinceEpoch(kick).toString(QStringLiteral("HH:mm")).toStdString()},
            {"start", kick},
            {"league", league.name},
            {"league_logo", (m_opt.panelUrl + QStringLiteral("/img/league/") +
                             slug(QString::fromUtf8(league.name)) + QStringLiteral(".png"))
                                .toStdString()}};
        for (const auto &[key, team] : {std::pair{"home", home}, std::pair{"away", away}}) {
            // The logo link is built from slug() of this name, so the badge route recognises it.
            const QString teamName = QString::fromUtf8(league.teams[team]);
            ev[key] = {{"name", teamName.toStdString()},
                       {"logo", (m_opt.panelUrl + QStringLiteral("/img/team/") + slug(teamName) +
                                 QStringLiteral(".png"))
                                    .toStdString()}};
        }
        ev["state"] = slot.state;
        // A live event shows the minutes since kick-off, so -35 becomes "35'". Scores are strings,
        // home side first, taken from separate hash bits: up to 2 and 1 here, and up to 3 and 2
        // once finished. An upcoming event has an empty detail and no "score" key.
        if (QLatin1String(slot.state) == QLatin1String("in")) {
            ev["detail"] = QStringLiteral("%1'").arg(-slot.minutes).toStdString();
            ev["score"] = {std::to_string((hv >> 24) % 3), std::to_string((hv >> 28) % 2)};
        } else if (QLatin1String(slot.state) == QLatin1String("post")) {
            ev["detail"] = "Final";
            ev["score"] = {std::to_string((hv >> 24) % 4), std::to_string((hv >> 28) % 3)};
        } else {
            ev["detail"] = "";
        }
        list.push_back(ev);
    }
    return list;
}

void MakerPanel::eventos(Exchange *ex) {
    const Request &r = ex->request();
    QStringList names;
    if (r.method == "POST") {
        const json in = json::parse(r.body.constData(), r.body.constData() + r.body.size(), nullptr, false);
        if (in.is_discarded() || !in.is_object()) {
            ex->replyJson(400, dump(error(QStringLiteral("JSON inválido"))));
            return;
        }
        // A body without a "names" array is not an error: the list stays empty and the answer
        // holds the extra events alone.
        if (in.contains("names") && in["names"].is_array())
            for (const json &n : in["names"]) {
                const QString name = n.is_string() ? QString::fromStdString(n.get<std::string>()) : QString();
                // Blank names, repeats and names beyond the first thousand are dropped. Trimming
                // serves just the blank test; the name itself goes back unchanged in "channel", so
                // the sender can match it.
                if (!name.trimmed().isEmpty() && !names.contains(name) && names.size() < 1000)
                    names.append(name);
            }
    } else {
        names = m_opt.eventChannels; // handy from a browser
    }
    json list = events(names);
    for (const json &extra : m_extraEvents)
        list.push_back(extra);
    ex->replyJson(200, dump(json{{"events", list}}));
}

// POST stores one report; other methods list the stored ones.
void MakerPanel::fallas(Exchange *ex) {
    const Request &r = ex->request();
    QSqlDatabase db = QSqlDatabase::database(m_connection);
    if (r.method == "POST") {
        if (r.body.size() > 256 * 1024) {
            ex->replyJson(413, dump(error(QStringLiteral("Reporte demasiado grande"))));
            return;
        }
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO fallas(received, body) VALUES (?, ?)"));
        q.addBindValue(nowMs());
        // The body is stored as text without being parsed, so a malformed report is kept too and
        // appears in the listing under "raw".
        q.addBindValue(QString::fromUtf8(r.body));
        if (!q.exec()) {
            ex->replyJson(500, dump(error(QStringLiteral("No se pudo guardar"))));
            return;
        }
        ex->replyJson(200, dump(json{{"ok", true}, {"id", q.lastInsertId().toLongLong()}}));
        return;
    }
    // GET lists what arrived, for tests and for the operator; "since" skips older ones.
    const qint64 since = r.params().value(QStringLiteral("since")).toLongLong();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT id, received, body FROM fallas WHERE id > ? ORDER BY id"));
    q.addBindValue(since);
    json reports = json::array();
    if (q.exec())
        while (q.next()) {
            const QByteArray body = q.value(2).toString().toUtf8();
            json parsed = json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
            json item = {{"id", q.value(0).toLongLong()},
                         {"received", QDateTime::fromMSecsSinceEpoch(q.value(1).toLongLong())
                                          .toString(Qt::ISODate)
                                          .toStdString()}};
            // Valid JSON is nested as a value under "report", sparing the reader a second parse.
            if (parsed.is_discarded())
                item["raw"] = body.toStdString();
            else
                item["report"] = parsed;
            reports.push_back(item);
        }
    ex->replyJson(200, dump(json{{"count", reports.size()}, {"reports", reports}}));
}

// Streams the test file in pieces from one shared block, so the 64 MiB never sit in memory at
// once.
void MakerPanel::velocidad(Exchange *ex) {
    // Random bytes so that no layer in between can compress the test away.
    static const QByteArray block = [] {
        QByteArray b(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator rng(20240611);
        // The size is a multiple of four, so 262,144 words fill the block completely. The fixed
        // seed gives the same bytes on each run.
        rng.fillRange(reinterpret_cast<quint32 *>(b.data()), b.size() / 4);
        return b;
    }();
    // The producer runs after this method has returned and may be copied along with its
    // std::function, so the count lives on the heap and is shared between copies.
    auto sent = std::make_shared<qint64>(0);
    ex->stream(200, {{"Content-Type", "application/octet-stream"}, {"Cache-Control", "no-store"}},
               Exchange::Framing::Length, kSpeedFileBytes, [sent](QByteArray &out, qint64 budget) {
                   // The smallest of three limits applies: what the caller will take, what is left
                   // of the file, and one block. With a budget of 300,000 bytes it takes 224
                   // calls, the last one sending 208,864.
                   const qint64 n = std::min({budget, kSpeedFileBytes - *sent, qint64(block.size())});
                   out = block.left(n);
                   *sent += n;
                   // The call that delivers the final bytes also reports the end, so no empty call
                   // follows.
                   return *sent >= kSpeedFileBytes ? Pull::done() : Pull::more();
               });
}

} // namespace demo
