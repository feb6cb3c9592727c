/*
 * Generates a whole demo line from a seed and a scale: titles, years, plots and addresses are
 * computed from hashes of an item's index each time they are asked for. The constructor fixes the
 * counts, builds the categories, pools the guide texts and gives each category a consecutive range
 * of indexes. Requests bring public ids, which are turned into indexes first; categoryOf() and h()
 * supply the rest. The JSON writers, playlist writers and guide must use the same salt and bits
 * for the same property, or one item would differ between answers.
 */
#include "catalogue.h"

#include "phpjson.h"
#include "util.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace demo {

namespace {

// The values index the rows of kChannelNames, kProgrammes and kAbout, so this order and the order
// of those rows must change together. General is last and has no row of its own; no live category
// uses it, and themeOfChannel() clamps it.
enum Theme { Events, Sports, News, Kids, Movies, SeriesTh, Docs, Music, Ent, Country, Religion, General };

// The recipe of one category. `weight` is its share when layout() divides the items, `prefix` goes
// in front of its channel names, and a non-empty `tag` turns its films into copies of other films
// with that tag after the title.
struct Base {
    const char *name;
    int theme;
    int weight;
    const char *prefix;
    const char *tag;
    const char *genre;
};

// Live categories of a small line; larger lines add "XX | THEME" categories.
const Base kLiveBase[] = {
    {"EVENTOS", Events, 0, "", "", ""},
    {"DEPORTES", Sports, 14, "", "", ""},
    {"FÚTBOL", Sports, 8, "", "", ""},
    {"NOTICIAS", News, 10, "", "", ""},
    {"INFANTIL", Kids, 8, "", "", ""},
    {"KIDS", Kids, 5, "", "", ""},
    {"CINE", Movies, 10, "", "", ""},
    {"SERIES 24/7", SeriesTh, 8, "", "", ""},
    {"DOCUMENTALES", Docs, 8, "", "", ""},
    {"MÚSICA", Music, 6, "", "", ""},
    {"ENTRETENIMIENTO", Ent, 8, "", "", ""},
    {"CULTURA", Docs, 4, "", "", ""},
    {"MÉXICO", Country, 10, "MX", "", ""},
    {"ARGENTINA", Country, 8, "AR", "", ""},
    {"ESPAÑA", Country, 8, "ES", "", ""},
    {"COLOMBIA", Country, 6, "CO", "", ""},
    {"CHILE", Country, 5, "CL", "", ""},
    {"PERÚ", Country, 5, "PE", "", ""},
    {"CENTROAMÉRICA", Country, 5, "CA", "", ""},
    {"ESTADOS UNIDOS", Country, 5, "US", "", ""},
    {"RELIGIOSOS", Religion, 3, "", "", ""},
    {"4K UHD", Movies, 3, "", "", ""},
};

// The rows with a tag hold copies rather than films of their own. The constructor skips them when
// it multiplies categories for a larger line, so each appears once at any scale.
const Base kVodBase[] = {
    {"ESTRENOS", General, 10, "", "", "Drama, Acción"},
    {"ACCIÓN", General, 12, "", "", "Acción"},
    {"COMEDIA", General, 10, "", "", "Comedia"},
    {"DRAMA", General, 12, "", "", "Drama"},
    {"TERROR", General, 8, "", "", "Terror"},
    {"CIENCIA FICCIÓN", General, 6, "", "", "Ciencia ficción"},
    {"ANIMACIÓN", Kids, 6, "", "", "Animación, Familia"},
    {"INFANTIL", Kids, 8, "", "", "Infantil"},
    {"FAMILIA", Kids, 6, "", "", "Familia"},
    {"DOCUMENTALES", Docs, 5, "", "", "Documental"},
    {"ROMANCE", General, 6, "", "", "Romance"},
    {"SUSPENSO", General, 7, "", "", "Suspenso"},
    {"CINE MEXICANO", General, 5, "", "", "Drama"},
    {"CLÁSICOS", General, 4, "", "", "Clásico"},
    {"4K ULTRA HD", General, 4, "", "[4K]", "Acción"},
    {"LATINO", General, 6, "", "LATINO", "Drama"},
    {"CASTELLANO", General, 5, "", "CASTELLANO", "Drama"},
    {"NAVIDAD", Kids, 2, "", "", "Familia"},
    {"AVENTURA", General, 6, "", "", "Aventura"},
    {"WESTERN", General, 2, "", "", "Western"},
};

// No row has a tag: copies among series are picked item by item in seriesTitle().
const Base kSeriesBase[] = {
    {"SERIES DE ESTRENO", General, 8, "", "", "Drama"},
    {"DRAMA", General, 10, "", "", "Drama"},
    {"COMEDIA", General, 8, "", "", "Comedia"},
    {"ACCIÓN", General, 6, "", "", "Acción"},
    {"TELENOVELAS", General, 8, "", "", "Telenovela"},
    {"ANIME", General, 5, "", "", "Animación"},
    {"SERIES INFANTILES", Kids, 6, "", "", "Infantil"},
    {"DOCUSERIES", Docs, 4, "", "", "Documental"},
    {"CRIMEN", General, 7, "", "", "Crimen"},
    {"CIENCIA FICCIÓN", General, 5, "", "", "Ciencia ficción"},
    {"MINISERIES", General, 4, "", "", "Drama"},
    {"SERIES TURCAS", General, 4, "", "", "Drama"},
    {"SERIES ESPAÑOLAS", General, 5, "", "", "Drama"},
    {"SERIES COREANAS", General, 4, "", "", "Romance"},
    {"CLÁSICAS", General, 3, "", "", "Clásico"},
};

const char *const kCountryPrefixes[] = {"MX", "AR", "ES", "CO", "CL", "PE", "US", "EC", "VE", "UY", "PY",
                                        "BO", "CR", "PA", "GT", "HN", "SV", "NI", "DO", "PR", "CU", "BR"};
const char *const kVodVariants[] = {"AÑOS 80", "AÑOS 90", "2000s", "2010s", "2020s", "SAGAS", "COLECCIÓN"};

// Rows follow Theme. Each row but the first needs all twelve names, because channelName() takes
// the ordinal modulo 12 and a shorter row would leave channels without a name. Event channels
// build theirs from a number and never read the first row.
const char *const kChannelNames[][12] = {
    /*Events*/ {"EVENTOS"},
    /*Sports*/
    {"Deportes Total", "Fútbol Max", "Canal Gol", "Arena Deportes", "Tenis Club", "Motor TV", "Béisbol Plus",
     "Estadio TV", "Básquet Zone", "Boxeo Total", "Golf Sur", "Deportes Extra"},
    /*News*/
    {"Noticias 24", "Informativo Global", "Canal Noticias", "Telenoticias", "Economía Hoy", "Última Hora",
     "Noticiero Continental", "Mundo Noticias", "Canal del Congreso", "Clima TV", "Radio Noticias TV",
     "Prensa Libre TV"},
    /*Kids*/
    {"Dibujos Animados", "Mundo Infantil", "Kids Club", "Canal Peques", "Animalitos TV", "Aventuras Kids",
     "Zona Infantil", "Cuentacuentos", "Pequeños Genios", "Kids Toons", "Dino Kids", "Burbujas TV"},
    /*Movies*/
    {"Cine Clásico", "Cine de Acción", "Cine Latino", "Película Total", "Cine Estrella", "Cine Premier",
     "Pantalla Grande", "Cine de Oro", "Cine Terror", "Comedia TV", "Cine Romántico", "Cine Familiar"},
    /*Series*/
    {"Series 24/7", "Maratón Series", "Telenovelas TV", "Serie Total", "Sitcom TV", "Drama Channel",
     "Crimen TV", "Misterio TV", "Novelas Clásicas", "Series Juveniles", "Suspenso TV", "Serie Noir"},
    /*Docs*/
    {"Planeta Salvaje", "Historia Viva", "Ciencia TV", "Viajes y Sabores", "Naturaleza HD", "Documental TV",
     "Universo TV", "Arte y Cultura", "Océanos TV", "Civilizaciones", "Mundo Animal", "Ingeniería TV"},
    /*Music*/
    {"Música Latina", "Rock Clásico", "Reggaetón TV", "Salsa y Son", "Éxitos 80s", "Pop Hits",
     "Música Regional", "Tango TV", "Cumbia Mix", "Bachata TV", "Jazz Café", "Karaoke TV"},
    /*Ent*/
    {"Entretenimiento Total", "Canal Estrellas", "Vida y Estilo", "Cocina Fácil", "Humor TV", "Reality TV",
     "Moda TV", "Hogar y Jardín", "Concursos TV", "Talk Show", "Viajeros", "Farándula"},
    /*Country*/
    {"Canal Nacional", "Televisión Pública", "Telecanal", "Canal Estrella", "Red Continental",
     "Canal del Sol", "Canal Capital", "Canal Regional", "Multivisión", "Tele Andina", "Canal Uno",
     "Teleoriente"},
    /*Religion*/
    {"Fe TV", "Canal Esperanza", "Luz y Vida", "Nueva Vida TV", "Camino TV", "Alabanza TV", "Fe TV",
     "Luz y Vida", "Canal Esperanza", "Nueva Vida TV", "Camino TV", "Alabanza TV"},
};

// `fem` is the grammatical gender: it chooses the article and the form of the adjective in
// generalTitle().
struct Noun {
    const char *w;
    bool fem;
};
// The hash picks by position modulo the length of the list, so adding, removing or moving a word
// renames items for every seed. The same holds for the other word lists.
const Noun kNouns[] = {
    {"secreto", false}, {"noche", true},    {"camino", false},   {"promesa", true},  {"sombra", true},
    {"ciudad", true},   {"río", false},     {"corazón", false},  {"isla", true},     {"invierno", false},
    {"verano", false},  {"guerra", true},   {"frontera", true},  {"herencia", true}, {"jardín", false},
    {"tormenta", true}, {"destino", false}, {"silencio", false}, {"viaje", false},   {"máscara", true},
    {"lección", true},  {"canción", true},  {"huida", true},     {"ladrón", false},  {"espía", false},
    {"legado", false},  {"misión", true},   {"faro", false},     {"mañana", true},   {"estación", true},
    {"memoria", true},  {"reina", true},    {"rey", false},      {"hermano", false}, {"jugada", true},
    {"señal", true},    {"ángel", false},   {"océano", false},   {"casa", true},     {"cazador", false},
};
// The masculine and the feminine form; those that do not vary, such as "salvaje", are written
// twice so that the lookup needs no special case.
struct Adj {
    const char *m;
    const char *f;
};
const Adj kAdjs[] = {
    {"perdido", "perdida"},     {"eterno", "eterna"},
    {"oscuro", "oscura"},       {"silencioso", "silenciosa"},
    {"prohibido", "prohibida"}, {"salvaje", "salvaje"},
    {"infinito", "infinita"},   {"dorado", "dorada"},
    {"olvidado", "olvidada"},   {"rojo", "roja"},
    {"imposible", "imposible"}, {"fugitivo", "fugitiva"},
    {"mágico", "mágica"},       {"peligroso", "peligrosa"},
    {"herido", "herida"},       {"frío", "fría"},
    {"invisible", "invisible"}, {"rebelde", "rebelde"},
    {"lejano", "lejana"},       {"secreto", "secreta"},
};
const char *const kPlaces[] = {
    "Sevilla",    "Bogotá",     "Córdoba",   "Mérida",       "Panamá",    "Cádiz",      "Málaga",
    "Medellín",   "Cancún",     "Asunción",  "Potosí",       "Tucumán",   "Valparaíso", "Oaxaca",
    "Cuzco",      "Querétaro",  "Mazatlán",  "Zaragoza",     "Alcalá",    "Cartagena",  "San José",
    "Montevideo", "Ibiza",      "los Andes", "la Patagonia", "el Caribe", "Río Bravo",  "Tijuana",
    "Acapulco",   "Guanajuato", "Logroño",   "Piriápolis",
};
const char *const kNames[] = {"Martín", "Lucía",  "Sofía",     "Mateo",   "Valentina", "Julián", "Camila",
                              "Andrés", "Inés",   "Tomás",     "Raúl",    "Begoña",    "Ramón",  "Ximena",
                              "Iñaki",  "Núria",  "Joaquín",   "Héctor",  "Víctor",    "Álvaro", "Mónica",
                              "Óscar",  "Ángela", "Sebastián", "Dolores", "Agustín"};
const char *const kSurnames[] = {"García", "Fernández", "López",     "Martínez", "Sánchez",
                                 "Pérez",  "Gómez",     "Díaz",      "Muñoz",    "Álvarez",
                                 "Romero", "Ruiz",      "Hernández", "Jiménez",  "Núñez",
                                 "Peña",   "Ibáñez",    "Domínguez", "Vázquez",  "Cortés"};
const char *const kKidNames[] = {"Pepito", "Lulú", "Toño", "Mía",    "Nico", "Pancho", "Tina",
                                 "Benja",  "Coco", "Luna", "Chispa", "Pipo", "Nena",   "Beto"};
const char *const kAnimals[] = {"dinosaurios", "pingüinos", "dragones",   "delfines", "búhos",
                                "robots",      "piratas",   "unicornios", "ositos",   "conejitos"};
const char *const kAnimal[] = {"dragón",     "pingüino", "búho",    "robot", "pirata",
                               "dinosaurio", "caracol",  "tiburón", "león",  "colibrí"};
const char *const kThings[] = {"tren",   "globo",  "bosque",   "castillo", "lápiz",
                               "cohete", "jardín", "sombrero", "reloj",    "piano"};
const char *const kPluralsM[] = {"hermanos",  "herederos", "vecinos", "guardianes",
                                 "fugitivos", "reyes",     "Montero", "Salazar"};
const char *const kPluralsF[] = {"chicas", "hermanas", "reinas", "viudas", "señoras", "Morales"};
// Marks put after the title of a copied film whose category has no tag of its own.
const char *const kDupTags[] = {"[4K]",       "LATINO", "(LATINO)", "[HD]",
                                "CASTELLANO", "(SUB)",  "- 4K",     "[MULTI]"};
const char *const kVerbs[] = {"descubre", "encuentra", "hereda", "recibe", "busca", "esconde"};
const char *const kObjects[] = {"un secreto familiar",    "una carta olvidada",     "un mapa antiguo",
                                "una misión imposible",   "una fortuna inesperada", "una verdad incómoda",
                                "un diario sin terminar", "una llave misteriosa"};
const char *const kGoals[] = {"enfrentarse a su pasado",
                              "salvar a su familia",
                              "resolver el misterio antes del amanecer",
                              "recuperar lo que perdió",
                              "elegir entre el amor y el deber",
                              "huir antes de que sea tarde",
                              "aprender a confiar de nuevo",
                              "cambiar el rumbo de su vida"};
const char *const kKidVerbs[] = {"descubren", "buscan", "construyen", "rescatan", "exploran"};
const char *const kKidObjects[] = {"un mapa del tesoro",  "a un dragón muy tímido", "una nave espacial",
                                   "el bosque encantado", "un huevo gigante",       "la fábrica de juguetes"};
const char *const kCountries[] = {"México", "Argentina", "España", "Colombia", "Chile", "Perú", "Uruguay"};

// Rows follow Theme and must hold eight titles each: a programme's title is its hash modulo 8. The
// film row is pooled too, but film channels take their titles from the larger `films` pool.
const char *const kProgrammes[][8] = {
    /*Events*/ {"Evento en vivo", "Previa del partido", "Transmisión exclusiva", "Evento en vivo",
                "Análisis posterior", "Evento en vivo", "Señal de eventos", "Transmisión exclusiva"},
    /*Sports*/
    {"Fútbol: partido de la jornada", "Resumen deportivo", "Tenis: gran torneo", "Deportes al día",
     "La hora del gol", "Automovilismo: clasificación", "Boxeo de campeonato", "Análisis táctico"},
    /*News*/
    {"Noticiero matutino", "Edición central", "Economía y mercados", "Entrevista de la semana",
     "Noticias del mundo", "El tiempo", "Última hora", "Debate político"},
    /*Kids*/
    {"Las aventuras de Lulú", "Dibujos de la mañana", "Cuentos para dormir", "El club de los exploradores",
     "Aprendemos jugando", "Pequeños científicos", "Canciones con Pipo", "La granja de Toño"},
    /*Movies*/
    {"Cine de estreno", "Ciclo de cine clásico", "Película de la tarde", "Noche de terror", "Cine de acción",
     "Comedia del domingo", "Cine latino", "Trasnoche de cine"},
    /*Series*/
    {"Maratón de series", "Capítulo estreno", "Telenovela de la tarde", "Serie policial", "Doble capítulo",
     "Serie de misterio", "Comedia de situación", "Final de temporada"},
    /*Docs*/
    {"Planeta azul", "Grandes civilizaciones", "La ruta del café", "Volcanes de América", "Cocinas del mundo",
     "Secretos del océano", "Maravillas de la ingeniería", "Vida salvaje"},
    /*Music*/
    {"Top 20 latino", "Clásicos del rock", "Concierto en vivo", "Videoclips sin parar", "Noche de salsa",
     "Éxitos de los 80", "Sesión acústica", "Música regional"},
    /*Ent*/
    {"Cocina fácil con Inés", "El show de la tarde", "Talento latino", "Casas de ensueño",
     "Risas garantizadas", "Magazine matinal", "Concurso de preguntas", "Noche de estrellas"},
    /*Country*/
    {"Noticiero nacional", "Telenovela de la tarde", "Fútbol local", "Programa de variedades",
     "Cine nacional", "Magazine regional", "Música y tradición", "Resumen de la semana"},
    /*Religion*/
    {"Misa dominical", "Reflexiones", "Coro y alabanza", "Palabra de vida", "Oración de la mañana",
     "Testimonios", "Música sacra", "Encuentro de fe"},
};

// The entries for films and series are empty because their descriptions come from the plot pool
// instead.
const char *const kAbout[] = {
    /*Events*/ "Señal dedicada a los eventos del día: mira la sección Eventos para saber qué se transmite.",
    /*Sports*/ "Toda la acción y el análisis, con los goles y las mejores jugadas de la fecha.",
    /*News*/ "La información más importante del día, con reportes desde toda la región.",
    /*Kids*/ "Diversión y aprendizaje para los más pequeños de la casa.",
    /*Movies*/ "",
    /*Series*/ "",
    /*Docs*/ "Un viaje para descubrir el mundo que nos rodea.",
    /*Music*/ "Los mejores videos y presentaciones en vivo.",
    /*Ent*/ "Invitados, humor y sorpresas para toda la familia.",
    /*Country*/ "La programación nacional de todos los días.",
    /*Religion*/ "Un espacio de reflexión y encuentro.",
};

// The salt of the film titles. Each property has a salt of its own, so that the title and, say,
// the clip of one film do not follow each other; a new value here would rename all films.
const char kTitleSalt = 1;

QString u(const char *s) {
    return QString::fromUtf8(s);
}

QString capitalised(QString s) {
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

QString twoDigits(int v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Formatted in UTC, so the date does not depend on the zone of the machine.
QString isoDate(qint64 secs) {
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd"));
}

// 3725 gives 01:02:05. Hours are not wrapped at 24, so 90000 gives 25:00:00.
QString hms(int secs) {
    return QStringLiteral("%1:%2:%3")
        .arg(twoDigits(secs / 3600), twoDigits(secs / 60 % 60), twoDigits(secs % 60));
}

// Largest-remainder split of `total` items over categories by weight.
QList<int> split(int total, const QList<int> &weights) {
    // Example: 10 items over weights 3, 3 and 1. The exact shares are 4.29, 4.29 and 1.43, the
    // floors 4, 4 and 1 use up 9, and the item left goes to the largest remainder, the third: 4,
    // 4, 2.
    QList<int> out(weights.size(), 0);
    qint64 sum = 0;
    for (int w : weights)
        sum += w;
    // Without this the division below would be by zero when no category has a weight.
    if (sum <= 0 || total <= 0) return out;
    QList<QPair<double, int>> rest;
    int used = 0;
    for (int i = 0; i < weights.size(); ++i) {
        const double exact = double(total) * weights[i] / double(sum);
        out[i] = int(std::floor(exact));
        used += out[i];
        rest.append({exact - out[i], i});
    }
    // Stable, so that equal remainders go to the earlier category and the same input gives the
    // same split everywhere.
    std::stable_sort(rest.begin(), rest.end(), [](auto a, auto b) { return a.first > b.first; });
    // The floors lose less than one item per category, so one pass over `rest` is normally enough;
    // the modulo keeps the index in range in any case. A category of weight 0 has remainder 0 and
    // sorts behind those with a fraction.
    for (int k = 0; used < total; ++k, ++used)
        ++out[rest[k % rest.size()].second];
    return out;
}

// Dates of addition are kAddedFrom plus a hash modulo kAddedSpan. They depend on the seed alone
// and not on the clock, so an item keeps its date from run to run.
const quint64 kAddedFrom = 1609459200; // 2021-01-01
const quint64 kAddedSpan = 140000000;  // about four and a half years

} // namespace

namespace {
// Declared ahead because the constructor fills the pools with them; the definitions stand further
// down.
QString generalTitle(quint64 hv);
QByteArray xmlEscaped(const QByteArray &text);
// Film titles and plots in the guide repeat after this many. A larger pool costs construction time
// and memory, not time per programme.
constexpr int kTextPool = 256;
} // namespace

// Every programme text comes from small pools made once, so that a guide of
// two million programmes is written at the speed of copying bytes.
struct Catalogue::Texts {
    // [theme][k]: the titles of a theme's programmes; films get pooled titles.
    QByteArray titles[std::size(kProgrammes)][8];
    // The Xml arrays hold the same texts already escaped, at the same positions. Both must be
    // filled from the same source, so that the JSON guide and the XML guide name one programme
    // alike.
    QByteArray titlesXml[std::size(kProgrammes)][8];
    QByteArray films[kTextPool], filmsXml[kTextPool];
    QByteArray plots[kTextPool], plotsXml[kTextPool];
    QByteArray about[std::size(kAbout)], aboutXml[std::size(kAbout)];
};

// The order matters: m_opt is set first because h() needs the seed, the categories must all exist
// before layout() divides the items among them, and layout() needs the three counts.
Catalogue::Catalogue(const Options &options) : m_opt(options) {
    auto texts = std::make_shared<Texts>();
    for (size_t t = 0; t < std::size(kProgrammes); ++t)
        for (int k = 0; k < 8; ++k) {
            texts->titles[t][k] = QByteArray(kProgrammes[t][k]);
            texts->titlesXml[t][k] = xmlEscaped(texts->titles[t][k]);
        }
    for (int k = 0; k < kTextPool; ++k) {
        // One hash serves both texts: the title uses it whole and the plot shifted by 4. plot()
        // reads only the word lists and its arguments, so it can be called while the object is
        // still being built.
        const quint64 hv = h(41, quint64(k));
        texts->films[k] = (QStringLiteral("Película: ") + generalTitle(hv)).toUtf8();
        texts->filmsXml[k] = xmlEscaped(texts->films[k]);
        texts->plots[k] = plot(hv >> 4, false).toUtf8();
        texts->plotsXml[k] = xmlEscaped(texts->plots[k]);
    }
    for (size_t t = 0; t < std::size(kAbout); ++t) {
        texts->about[t] = QByteArray(kAbout[t]);
        texts->aboutXml[t] = xmlEscaped(texts->about[t]);
    }
    // Published once complete. programmeTitle() hands out references into these pools, so they
    // must not be replaced or changed afterwards.
    m_texts = std::move(texts);
    // A zero or negative scale becomes a tiny one; together with the maximum of 1 below, each
    // section has at least one item.
    const double s = std::max(options.scale, 0.0001);
    m_liveCount = std::max(1, int(std::lround(300 * s)));
    // The second term stops growing at scale 1, so small lines are relatively rich in films: scale
    // 0.5 gives 600 + 600 = 1,200, scale 1 gives 2,400 and scale 10 gives 12,000 + 1,200 = 13,200.
    m_movieCount = std::max(1, int(std::lround(1200 * s + 1200 * std::min(s, 1.0))));
    m_seriesCount = std::max(1, int(std::lround(200 * s + 50 * std::min(s, 1.0))));
    // Categories grow more slowly than items. At scale 10 this is 10^0.7 - 1, about 4.01, so the
    // 22 live categories gain 88 more while the channels grow tenfold. At scale 1 and below it is
    // 0 and only the base lists are used.
    const double growth = s > 1 ? std::pow(s, 0.7) - 1 : 0;

    // One counter for all three sections, so a category id is unique across the line: at scale 1
    // live has 1 to 22, films 23 to 42 and series 43 to 57. Changing a base list or the order of
    // the blocks moves the later ids.
    int nextId = 1;
    auto addBase = [&](QList<Category> &cats, const Base &b) {
        Category c;
        c.id = QString::number(nextId++);
        c.name = u(b.name);
        c.theme = b.theme;
        c.kids = b.theme == Kids;
        c.prefix = u(b.prefix);
        c.tag = u(b.tag);
        c.genre = u(b.genre);
        cats.append(c);
    };

    // The base rows go in first and in table order. layout() relies on it: it finds the weight of
    // category i in row i of the same table.
    for (const Base &b : kLiveBase)
        addBase(m_live, b);
    {
        // Theme categories (not events, not the country ones) repeated per country.
        QList<int> themes;
        // Keeps indexes into kLiveBase: 13 of the 22 rows remain once events and countries are
        // left out.
        for (int i = 0; i < int(std::size(kLiveBase)); ++i)
            if (kLiveBase[i].theme != Events && kLiveBase[i].theme != Country) themes.append(i);
        const int extra = int(std::lround(std::size(kLiveBase) * growth));
        const int nPrefix = int(std::size(kCountryPrefixes));
        for (int k = 0; k < extra; ++k) {
            const Base &b = kLiveBase[themes[k % themes.size()]];
            // A round uses up each pairing of theme and country, 13 × 22 = 286. The theme changes
            // fastest: k = 0 is "MX | DEPORTES", k = 13 is "AR | DEPORTES", and k = 286 starts
            // round 1 with "MX | DEPORTES 2". The number keeps the names distinct.
            const int round = k / (int(themes.size()) * nPrefix);
            const char *prefix = kCountryPrefixes[(k / themes.size()) % nPrefix];
            Category c;
            c.id = QString::number(nextId++);
            c.name = u(prefix) + QStringLiteral(" | ") + u(b.name) +
                     (round > 0 ? QStringLiteral(" %1").arg(round + 1) : QString());
            c.theme = b.theme;
            c.kids = b.theme == Kids;
            // The prefix is kept apart from the name because channelName() puts it before each
            // channel, as in "AR: Canal Gol".
            c.prefix = u(prefix);
            m_live.append(c);
        }
    }
    for (const Base &b : kVodBase)
        addBase(m_vod, b);
    {
        const int extra = int(std::lround(std::size(kVodBase) * growth));
        int k = 0;
        // `k` walks the table and `made` counts results. They part at tagged rows, which are
        // passed over without counting, so the loop still yields exactly `extra` categories.
        for (int made = 0; made < extra; ++k) {
            const Base &b = kVodBase[k % std::size(kVodBase)];
            if (*b.tag) continue;
            // The variant changes once per pass over the 20 rows: k = 0 gives "ESTRENOS AÑOS 80"
            // and k = 20 "ESTRENOS AÑOS 90". With the seven variants used up, k = 140 gives
            // "ESTRENOS AÑOS 80 2".
            const int variant = int(k / std::size(kVodBase));
            Category c;
            c.id = QString::number(nextId++);
            c.name = u(b.name) + QLatin1Char(' ') + u(kVodVariants[variant % std::size(kVodVariants)]) +
                     (variant >= int(std::size(kVodVariants))
                          ? QStringLiteral(" %1").arg(variant / std::size(kVodVariants) + 1)
                          : QString());
            c.theme = b.theme;
            c.kids = b.theme == Kids;
            c.genre = u(b.genre);
            m_vod.append(c);
            ++made;
        }
    }
    for (const Base &b : kSeriesBase)
        addBase(m_series, b);
    {
        const int extra = int(std::lround(std::size(kSeriesBase) * growth));
        // The same naming as for films, without the skip, since no series row has a tag; `k` can
        // therefore count the results directly.
        for (int k = 0; k < extra; ++k) {
            const Base &b = kSeriesBase[k % std::size(kSeriesBase)];
            const int variant = int(k / std::size(kSeriesBase));
            Category c;
            c.id = QString::number(nextId++);
            c.name = u(b.name) + QLatin1Char(' ') + u(kVodVariants[variant % std::size(kVodVariants)]) +
                     (variant >= int(std::size(kVodVariants))
                          ? QStringLiteral(" %1").arg(variant / std::size(kVodVariants) + 1)
                          : QString());
            c.theme = b.theme;
            c.kids = b.theme == Kids;
            c.genre = u(b.genre);
            m_series.append(c);
        }
    }

    layout(Section::Live, m_live, m_liveCount);
    layout(Section::Movies, m_vod, m_movieCount);
    layout(Section::Series, m_series, m_seriesCount);
}

// Gives each category a consecutive range of item indexes, `first` to `first + count - 1`, in list
// order and without gaps. The ranges add up to `total`, which is what lets categoryOf() find the
// owner of an index by a binary search.
void Catalogue::layout(Section s, QList<Category> &cats, int total) {
    QList<int> weights;
    int fixedEvents = 0;
    for (int i = 0; i < cats.size(); ++i) {
        // Categories beyond the base table have no row to read a weight from and share this one.
        int w = 3;
        if (i < int(s == Section::Live     ? std::size(kLiveBase)
                    : s == Section::Movies ? std::size(kVodBase)
                                           : std::size(kSeriesBase))) {
            const Base &b = s == Section::Live     ? kLiveBase[i]
                            : s == Section::Movies ? kVodBase[i]
                                                   : kSeriesBase[i];
            w = b.weight;
        }
        weights.append(w);
    }
    // The events category stays modest: big lines have a few hundred event channels, not thousands.
    if (s == Section::Live && !cats.isEmpty() && cats[0].theme == Events)
        fixedEvents = std::clamp(int(std::lround(20 * std::sqrt(m_opt.scale))), 1, total);
    // The events category has weight 0, so the split gives it nothing; its fixed count is taken
    // off the total here and put back in the loop. At scale 1 that is 20 of 300 channels, at scale
    // 100 it is 200 of 30,000.
    const QList<int> counts = split(total - fixedEvents, weights);
    int first = 0;
    for (int i = 0; i < cats.size(); ++i) {
        cats[i].first = first;
        cats[i].count = (i == 0 && fixedEvents) ? fixedEvents : counts[i];
        first += cats[i].count;
    }
}

// The single source of variety: the same seed, salt and index give the same value on each call, so
// nothing has to be remembered between answers. Callers take several properties from one value by
// shifting it.
quint64 Catalogue::h(quint64 salt, quint64 i) const {
    return hash3(m_opt.seed, salt, i);
}

const QList<Category> &Catalogue::categories(Section s) const {
    return s == Section::Live ? m_live : s == Section::Movies ? m_vod : m_series;
}

int Catalogue::count(Section s) const {
    return s == Section::Live ? m_liveCount : s == Section::Movies ? m_movieCount : m_seriesCount;
}

// Returns a pointer into the catalogue's own list, or null for an unknown id. It must not be used
// after the catalogue is gone.
const Category *Catalogue::categoryById(Section s, const QString &id) const {
    for (const Category &c : categories(s))
        if (c.id == id) return &c;
    return nullptr;
}

const Category &Catalogue::categoryOf(Section s, int index) const {
    const QList<Category> &cats = categories(s);
    // Empty categories share their `first` with the next one; upper_bound skips them.
    auto it = std::upper_bound(cats.begin(), cats.end(), index,
                               [](int i, const Category &c) { return i < c.first; });
    // Suppose the ranges start at 0, 20, 20 and 25, the second being empty. For index 20 the
    // search stops at 25, and one step back lands on the third category, which really holds it.
    if (it != cats.begin()) --it;
    // Matters for an index past the end, where the step back can land on an empty last category.
    while (it != cats.begin() && it->count == 0)
        --it;
    return *it;
}

// The public id is the index plus one. -1 marks an id that does not belong to the section, and
// callers must test for it before using the index.
int Catalogue::liveIndex(qint64 id) const {
    return id >= 1 && id <= m_liveCount ? int(id - 1) : -1;
}

// Film ids continue after the channels, so the two never overlap: with 300 channels the first film
// is 301, and 301 - 300 - 1 = 0. A different scale therefore shifts the id of each film.
int Catalogue::movieIndex(qint64 id) const {
    const qint64 i = id - m_liveCount - 1;
    return i >= 0 && i < m_movieCount ? int(i) : -1;
}

// Series number from 1 again, so series 5 and channel 5 both exist; an id means something only
// together with its section.
int Catalogue::seriesIndex(qint64 id) const {
    return id >= 1 && id <= m_seriesCount ? int(id - 1) : -1;
}

// Episode ids: a block of 100 per series, 20 per season.
qint64 Catalogue::episodeId(int seriesIndex, int season, int episode) {
    // Series index 2, season 3, episode 5 is 1000000 + 200 + 40 + 5 = 1000245. The scheme holds
    // for at most 5 seasons and 19 episodes; seasonCount() stops at 4 and episodesInSeason() at
    // 12.
    return 1000000 + qint64(seriesIndex) * 100 + (season - 1) * 20 + episode;
}

// Undoes episodeId() and accepts only episodes that exist: 1000245 leaves 245, so series 2, 45
// within the block, season 45 / 20 + 1 = 3 and episode 5.
std::optional<Catalogue::EpisodeRef> Catalogue::episodeRef(qint64 id) const {
    const qint64 rel = id - 1000000;
    if (rel < 1) return std::nullopt;
    const qint64 series = rel / 100;
    const int inBlock = int(rel % 100);
    const int season = inBlock / 20 + 1;
    const int episode = inBlock % 20;
    // Remainder 0 within a season's block is never given out, because episodes count from 1. The
    // series must be checked before its seasons are looked up.
    if (series >= m_seriesCount || episode < 1) return std::nullopt;
    if (season > seasonCount(int(series)) || episode > episodesInSeason(int(series), season))
        return std::nullopt;
    return EpisodeRef{int(series), season, episode};
}

// Between 1 and 4 seasons.
int Catalogue::seasonCount(int seriesIndex) const {
    return 1 + int(h(40, seriesIndex) % 4);
}

// Between 4 and 12 episodes. Multiplying by 8 leaves room for the season number, so that no two
// seasons of any series share a hash input.
int Catalogue::episodesInSeason(int seriesIndex, int season) const {
    return 4 + int(h(41, quint64(seriesIndex) * 8 + season) % 9);
}

// The name follows from the channel's place within its category, so categories of one theme and
// prefix repeat names: DEPORTES and FÚTBOL both begin with "Deportes Total", apart from the
// quality mark.
QString Catalogue::channelName(int index) const {
    const Category &c = categoryOf(Section::Live, index);
    const int ordinal = index - c.first;
    if (c.theme == Events)
        return QStringLiteral("EVENTOS %1").arg(ordinal + 1, c.count > 99 ? 3 : 2, 10, QLatin1Char('0'));
    const auto &names = kChannelNames[c.theme];
    // Past the twelfth channel the list starts over with a number: ordinal 12 is "Deportes Total
    // 2" and ordinal 24 "Deportes Total 3".
    QString name = u(names[ordinal % 12]);
    if (ordinal >= 12) name += QStringLiteral(" %1").arg(ordinal / 12 + 1);
    if (!c.prefix.isEmpty()) name = c.prefix + QStringLiteral(": ") + name;
    // Leaves before the quality is drawn, so a 4K channel never reads "4K HD". The test is on the
    // name, so country copies of the 4K category are caught as well.
    if (c.name.contains(QLatin1String("4K"))) return name + QStringLiteral(" 4K");
    // Of twenty values nine give HD, three FHD and two SD; the other six leave the name bare.
    const quint64 q = h(2, index) % 20;
    if (q < 9)
        name += QStringLiteral(" HD");
    else if (q < 12)
        name += QStringLiteral(" FHD");
    else if (q < 14)
        name += QStringLiteral(" SD");
    return name;
}

// Uses channelName(), so these names match the channel list to the letter, number width included:
// two digits up to 99 event channels, three above.
QStringList Catalogue::eventChannelNames() const {
    QStringList out;
    for (const Category &c : m_live)
        if (c.theme == Events)
            for (int i = 0; i < c.count; ++i)
                out.append(channelName(c.first + i));
    return out;
}

namespace {

// Each choice takes the hash shifted by another 8 bits, so that noun, adjective and place vary
// separately; the shift by 40 picks the sentence pattern. Callers reuse the value, so two calls
// with the same hash give the same title.
QString generalTitle(quint64 hv) {
    const Noun &n = kNouns[hv % std::size(kNouns)];
    const Noun &n2 = kNouns[(hv >> 8) % std::size(kNouns)];
    const Adj &a = kAdjs[(hv >> 16) % std::size(kAdjs)];
    const QString place = u(kPlaces[(hv >> 24) % std::size(kPlaces)]);
    const QString name = u(kNames[(hv >> 32) % std::size(kNames)]);
    const QString noun = u(n.w), noun2 = u(n2.w);
    // One adjective in two agreements: `adj` follows the first noun and `adj2` the second, which
    // only the pattern "Martín y la noche oscura" uses.
    const QString adj = u(n.fem ? a.f : a.m), adj2 = u(n2.fem ? a.f : a.m);
    const QString art = n.fem ? QStringLiteral("La") : QStringLiteral("El");
    switch ((hv >> 40) % 10) {
    case 0:
        return art + QLatin1Char(' ') + noun + QLatin1Char(' ') + adj;
    case 1:
        return capitalised(noun) + QStringLiteral(" de ") + place;
    case 2:
        return art + QLatin1Char(' ') + noun + QStringLiteral(" de ") + place;
    case 3:
        return (n.fem ? QStringLiteral("La última ") : QStringLiteral("El último ")) + noun;
    case 4:
        return name + QStringLiteral(" y ") + (n2.fem ? QStringLiteral("la ") : QStringLiteral("el ")) +
               noun2 + QLatin1Char(' ') + adj2;
    case 5:
        // Capitalised because some places begin with a lower-case article: "los Andes" becomes
        // "Operación Los Andes".
        return QStringLiteral("Operación ") + capitalised(place);
    case 6:
        return art + QLatin1Char(' ') + noun + QLatin1Char(' ') + adj + QStringLiteral(" 2");
    case 7:
        return QStringLiteral("Más allá ") + (n.fem ? QStringLiteral("de la ") : QStringLiteral("del ")) +
               noun;
    case 8:
        return QStringLiteral("Regreso a ") + place;
    default:
        return (n.fem ? QStringLiteral("Una ") : QStringLiteral("Un ")) + noun + QStringLiteral(" en ") +
               place;
    }
}

// Built like generalTitle() but with its own bit positions: the pattern comes from the shift by
// 32.
QString kidsTitle(quint64 hv) {
    const QString kid = u(kKidNames[hv % std::size(kKidNames)]);
    const QString animals = u(kAnimals[(hv >> 8) % std::size(kAnimals)]);
    const QString animal = u(kAnimal[(hv >> 16) % std::size(kAnimal)]);
    const QString thing = u(kThings[(hv >> 24) % std::size(kThings)]);
    switch ((hv >> 32) % 6) {
    case 0:
        return QStringLiteral("Las aventuras de ") + kid;
    case 1:
        return kid + QStringLiteral(" y el ") + thing + QStringLiteral(" mágico");
    case 2:
        return QStringLiteral("El pequeño ") + animal;
    case 3:
        return QStringLiteral("Patrulla de ") + animals;
    case 4:
        return QStringLiteral("La gran carrera de ") + kid;
    default:
        return kid + QStringLiteral(" en la isla de los ") + animals;
    }
}

// Place and name use the same shifts as generalTitle(), and the pattern uses 44. One pattern in
// nine hands the whole hash on, so some series carry a film-like title.
QString seriesPattern(quint64 hv) {
    const QString place = u(kPlaces[(hv >> 24) % std::size(kPlaces)]);
    const QString name = u(kNames[(hv >> 32) % std::size(kNames)]);
    switch ((hv >> 44) % 9) {
    case 0:
        return QStringLiteral("Los ") + u(kPluralsM[hv % std::size(kPluralsM)]) + QStringLiteral(" de ") +
               place;
    case 1:
        return QStringLiteral("Las ") + u(kPluralsF[hv % std::size(kPluralsF)]) + QStringLiteral(" de ") +
               place;
    case 2:
        return QStringLiteral("Crónicas de ") + place;
    case 3:
        return name + QStringLiteral(" en ") + place;
    case 4:
        return QStringLiteral("Hospital ") + capitalised(place);
    case 5:
        return QStringLiteral("Amor en ") + place;
    case 6:
        return QStringLiteral("La casa de ") + name;
    case 7:
        return QStringLiteral("Barrio ") + capitalised(place);
    default:
        return generalTitle(hv);
    }
}

} // namespace

// Returns the index of the film this entry is a copy of, or its own index when it is an original.
// Only one step is taken: the film it names may be a copy itself, and movieTitle() then uses that
// film's base title without its mark.
int Catalogue::movieOrigin(int index) const {
    const Category &c = categoryOf(Section::Movies, index);
    const quint64 hv = h(3, index);
    // Panels carry the same film several times: a 4K copy, a dubbed one, a subtitled one.
    if (!c.tag.isEmpty()) return int(hv % m_movieCount);
    // Outside the tagged categories 8 entries in 100 are copies. The source is drawn from the
    // shifted hash, because the low part has just been used for this test and would favour certain
    // films.
    if (hv % 100 < 8) return int((hv >> 8) % m_movieCount);
    return index;
}

int Catalogue::movieYear(int index) const {
    const int origin = movieOrigin(index);
    const quint64 hv = h(21, origin);
    // An exact match: only the base category "ESTRENOS" gets 2023 to 2025. Its variants, such as
    // "ESTRENOS AÑOS 90", fall in the general range of 1975 to 2024.
    return categoryOf(Section::Movies, origin).name == QLatin1String("ESTRENOS")
               ? 2023 + int((hv >> 16) % 3)
               : 1975 + int((hv >> 16) % 50);
}

// The title before any copy mark. The category of the given index decides between the two styles,
// so a copy of a children's film keeps a children's title wherever the copy is filed.
QString Catalogue::baseMovieTitle(int index) const {
    const quint64 hv = h(kTitleSalt, index);
    QString t = categoryOf(Section::Movies, index).kids ? kidsTitle(hv) : generalTitle(hv);
    // One title in five carries the year, which a client has to tell apart from the name.
    if ((hv >> 52) % 5 == 0) t += QStringLiteral(" (%1)").arg(movieYear(index));
    return t;
}

QString Catalogue::movieTitle(int index) const {
    const int origin = movieOrigin(index);
    // Also true for an entry of a tagged category that happened to draw itself as its source; it
    // then shows no tag.
    if (origin == index) return baseMovieTitle(index);
    const Category &c = categoryOf(Section::Movies, index);
    const quint64 hv = h(3, index);
    return baseMovieTitle(origin) + QLatin1Char(' ') +
           (c.tag.isEmpty() ? u(kDupTags[(hv >> 20) % std::size(kDupTags)]) : c.tag);
}

QString Catalogue::baseSeriesTitle(int index) const {
    const quint64 hv = h(4, index);
    return categoryOf(Section::Series, index).kids ? kidsTitle(hv) : seriesPattern(hv);
}

// About 5 entries in 100 borrow the base title of another series and add a mark. With a single
// series there is nothing to borrow from, hence the second condition.
QString Catalogue::seriesTitle(int index) const {
    const quint64 hv = h(5, index);
    if (hv % 100 < 5 && m_seriesCount > 1)
        return baseSeriesTitle(int((hv >> 8) % m_seriesCount)) +
               (hv % 2 ? QStringLiteral(" (LATINO)") : QStringLiteral(" [SUB]"));
    return baseSeriesTitle(index);
}

// The style is drawn per series, not per episode, so all episodes of a series are titled alike: a
// plain "Capítulo 3", "S01E03 - " with a title, or the series name with "T1 E3".
QString Catalogue::episodeTitle(int seriesIndex, int season, int episode) const {
    const quint64 hv = h(6, episodeId(seriesIndex, season, episode));
    switch (h(7, seriesIndex) % 3) {
    case 0:
        return QStringLiteral("Capítulo %1").arg(episode);
    case 1:
        return QStringLiteral("S%1E%2 - %3").arg(twoDigits(season), twoDigits(episode), generalTitle(hv));
    default:
        return seriesTitle(seriesIndex) + QStringLiteral(" T%1 E%2").arg(season).arg(episode);
    }
}

// Only the words depend on the hash, so the same value gives the same plot. The list and the
// detail answer for an item rely on that: both pass the item's own hash unshifted.
QString Catalogue::plot(quint64 hv, bool kids) const {
    if (kids)
        return u(kKidNames[hv % std::size(kKidNames)]) + QStringLiteral(" y sus amigos ") +
               u(kKidVerbs[(hv >> 8) % std::size(kKidVerbs)]) + QLatin1Char(' ') +
               u(kKidObjects[(hv >> 16) % std::size(kKidObjects)]) +
               QStringLiteral(". Una historia para ver en familia.");
    return u(kNames[hv % std::size(kNames)]) + QLatin1Char(' ') + u(kVerbs[(hv >> 8) % std::size(kVerbs)]) +
           QLatin1Char(' ') + u(kObjects[(hv >> 16) % std::size(kObjects)]) + QStringLiteral(" en ") +
           u(kPlaces[(hv >> 24) % std::size(kPlaces)]) + QStringLiteral(" y deberá ") +
           u(kGoals[(hv >> 32) % std::size(kGoals)]) + QLatin1Char('.');
}

// Three names joined by commas. `mix` is applied to neighbouring values, one per person, and the
// same person can come up twice. Callers after one name, the director, cut the result at the first
// comma.
QString Catalogue::cast(quint64 hv) const {
    QStringList people;
    for (int k = 0; k < 3; ++k) {
        const quint64 x = mix(hv + k);
        people.append(u(kNames[x % std::size(kNames)]) + QLatin1Char(' ') +
                      u(kSurnames[(x >> 8) % std::size(kSurnames)]));
    }
    return people.join(QStringLiteral(", "));
}

// About one film in three gets the long clip. The duration in vodInfo() is taken from this choice.
Clip Catalogue::movieClip(int index) const {
    return h(8, index) % 3 == 0 ? Clip::Long : Clip::Short;
}

Clip Catalogue::episodeClip(qint64 id) const {
    return h(9, id) % 3 == 0 ? Clip::Long : Clip::Short;
}

// Empty for 3 films in 100, "mkv" for 15 and "mp4" for the rest. Empty is a deliberate case:
// callers that build an address must put an extension in its place.
QString Catalogue::movieExtension(int index) const {
    const quint64 v = h(10, index) % 100;
    return v < 3 ? QString() : v < 18 ? QStringLiteral("mkv") : QStringLiteral("mp4");
}

// Drawn per series, so all its episodes share one container.
QString Catalogue::episodeExtension(int seriesIndex) const {
    return h(11, seriesIndex) % 7 == 0 ? QStringLiteral("mkv") : QStringLiteral("mp4");
}

// `kind` has to be one of the names art() knows, since that is where a kind and an id are turned
// back into a title and a hash.
QString Catalogue::artUrl(const char *kind, qint64 id) const {
    return m_opt.baseUrl + QStringLiteral("/img/") + QLatin1String(kind) + QLatin1Char('/') +
           QString::number(id) + QStringLiteral(".png");
}

// Categories without items are listed too; the client sees them and gets an empty list.
QByteArray Catalogue::categoriesJson(Section s) const {
    QByteArray out;
    out.append('[');
    bool first = true;
    for (const Category &c : categories(s)) {
        if (!first) out.append(',');
        first = false;
        php::Object o(out);
        o.str("category_id", c.id).str("category_name", c.name).num("parent_id", 0);
    }
    out.append(']');
    return out;
}

namespace {

// One #EXTINF line and its address. The attribute values never hold a
// quote: the titles are made from word lists.
void appendEntry(QByteArray &out, bool plus, const QString &epgId, const QString &name, const QString &logo,
                 const QString &group, const QString &url) {
    // -1 is the usual length for an entry of unknown duration. The name after the comma is written
    // in both playlist types, the attributes only in the extended one.
    out.append("#EXTINF:-1");
    if (plus) {
        out.append(" tvg-id=\"").append(epgId.toUtf8()).append('"');
        out.append(" tvg-name=\"").append(name.toUtf8()).append('"');
        out.append(" tvg-logo=\"").append(logo.toUtf8()).append('"');
        out.append(" group-title=\"").append(group.toUtf8()).append('"');
    }
    out.append(',').append(name.toUtf8()).append('\n');
    out.append(url.toUtf8()).append('\n');
}

} // namespace

// Draws the same hash as appendLive(), so a channel that has no logo (2, 3) or no guide id (4, 5)
// there has none here either. Here an absent value is an empty attribute, where the JSON list may
// send null.
void Catalogue::appendPlaylistLive(QByteArray &out, int index, const PlaylistLinks &links) const {
    const Category &c = categoryOf(Section::Live, index);
    const int v = int(h(20, index) % 20);
    const qint64 id = liveId(index);
    const QString logo = v == 2 || v == 3 ? QString() : artUrl("channel", id);
    const QString epg = v == 4 || v == 5 ? QString() : QStringLiteral("canal%1.demo").arg(id);
    const QString url = m_opt.baseUrl + QStringLiteral("/live/") + links.user + QLatin1Char('/') +
                        links.password + QLatin1Char('/') + QString::number(id) +
                        (links.hls ? QStringLiteral(".m3u8") : QStringLiteral(".ts"));
    appendEntry(out, links.plus, epg, channelName(index), logo, c.name, url);
}

// The cases without a picture (6, 7) are those of appendMovie(). Films have no guide, so the guide
// id is empty.
void Catalogue::appendPlaylistMovie(QByteArray &out, int index, const PlaylistLinks &links) const {
    const Category &c = categoryOf(Section::Movies, index);
    const int v = int(h(21, index) % 20);
    const qint64 id = movieId(index);
    const QString logo = v == 6 || v == 7 ? QString() : artUrl("movie", id);
    QString ext = movieExtension(index);
    // An address needs an extension, so a film listed without one is linked as mp4.
    if (ext.isEmpty()) ext = QStringLiteral("mp4");
    const QString url = m_opt.baseUrl + QStringLiteral("/movie/") + links.user + QLatin1Char('/') +
                        links.password + QLatin1Char('/') + QString::number(id) + QLatin1Char('.') + ext;
    appendEntry(out, links.plus, QString(), movieTitle(index), logo, c.name, url);
}

// One fixed form, "Title S01 E02", whatever style episodeTitle() uses for the series. A playlist
// has no season or episode fields, so the name has to carry both.
QString Catalogue::playlistEpisodeName(int seriesIndex, int season, int episode) const {
    return seriesTitle(seriesIndex) + QStringLiteral(" S%1 E%2").arg(twoDigits(season), twoDigits(episode));
}

// Logo and group belong to the series, while the address carries the id of the episode.
void Catalogue::appendPlaylistEpisode(QByteArray &out, int seriesIndex, int season, int episode,
                                      const PlaylistLinks &links) const {
    const Category &c = categoryOf(Section::Series, seriesIndex);
    const int v = int(h(22, seriesIndex) % 20);
    const qint64 id = episodeId(seriesIndex, season, episode);
    const QString logo = v == 1 ? QString() : artUrl("series", seriesId(seriesIndex));
    const QString url = m_opt.baseUrl + QStringLiteral("/series/") + links.user + QLatin1Char('/') +
                        links.password + QLatin1Char('/') + QString::number(id) + QLatin1Char('.') +
                        episodeExtension(seriesIndex);
    appendEntry(out, links.plus, QString(), playlistEpisodeName(seriesIndex, season, episode), logo, c.name,
                url);
}

void Catalogue::appendItem(QByteArray &out, Section s, int index) const {
    switch (s) {
    case Section::Live:
        appendLive(out, index);
        break;
    case Section::Movies:
        appendMovie(out, index);
        break;
    case Section::Series:
        appendSeries(out, index);
        break;
    }
}

// Panels disagree on types and gaps, and `v` plays that out: each of the twenty values turns a few
// fields into text, null or an empty string. A client must read all the forms as the same channel.
// The cases are fixed per channel, so a problem met once can be found again.
void Catalogue::appendLive(QByteArray &out, int index) const {
    const Category &c = categoryOf(Section::Live, index);
    const quint64 hv = h(20, index);
    const int v = int(hv % 20);
    const qint64 id = liveId(index);
    php::Object o(out);
    if (v == 0)
        o.str("num", QString::number(index + 1));
    else
        o.num("num", index + 1);
    o.str("name", channelName(index)).str("stream_type", "live");
    if (v == 1)
        o.str("stream_id", QString::number(id));
    else
        o.num("stream_id", id);
    if (v == 2)
        o.str("stream_icon", "");
    else if (v == 3)
        o.null("stream_icon");
    else
        o.str("stream_icon", artUrl("channel", id));
    // hasGuide() tests the same two values; they must stay equal, or a channel without a guide id
    // would still have a guide.
    if (v == 4 || v == 5)
        o.null("epg_channel_id");
    else
        o.str("epg_channel_id", QStringLiteral("canal%1.demo").arg(id));
    o.str("added", QString::number(kAddedFrom + hv % kAddedSpan));
    if (v % 2)
        o.str("is_adult", "0");
    else
        o.num("is_adult", 0);
    o.str("category_id", c.id);
    // The id is text in `category_id` and a bare number in this array. The number is written raw,
    // which works because ids consist of digits only.
    o.raw("category_ids", "[" + c.id.toLatin1() + "]");
    if (v == 6)
        o.null("custom_sid");
    else
        o.str("custom_sid", "");
    // Panels send the archive both as numbers and as text.
    const int archive = archiveDays(index);
    if (v % 3 == 0)
        o.str("tv_archive", QString::number(archive ? 1 : 0))
            .str("direct_source", "")
            .str("tv_archive_duration", QString::number(archive));
    else
        o.num("tv_archive", archive ? 1 : 0).str("direct_source", "").num("tv_archive_duration", archive);
}

// As for channels, `v` selects which fields are sent in an unusual form. Title, year and extension
// come from their own functions, so vodInfo() reports the same values for the film.
void Catalogue::appendMovie(QByteArray &out, int index) const {
    const Category &c = categoryOf(Section::Movies, index);
    const quint64 hv = h(21, index);
    const int v = int(hv % 20);
    const qint64 id = movieId(index);
    const QString title = movieTitle(index);
    // The rating in tenths, 40 to 94, kept as an integer so that the forms below are all made from
    // one number.
    const int r10 = 40 + int((hv >> 8) % 55);
    const QString rating = QString::number(r10 / 10.0, 'f', 1);
    const int year = movieYear(index);
    php::Object o(out);
    o.num("num", index + 1).str("name", title).str("title", title).str("year", QString::number(year));
    o.str("stream_type", "movie");
    if (v == 0)
        o.str("stream_id", QString::number(id));
    else
        o.num("stream_id", id);
    if (v == 6)
        o.str("stream_icon", "");
    else if (v == 7)
        o.null("stream_icon");
    else
        o.str("stream_icon", artUrl("movie", id));
    if (v == 1 || v == 2)
        o.real("rating", r10 / 10.0);
    else if (v == 3)
        o.str("rating", "");
    else if (v == 4)
        o.null("rating");
    else
        o.str("rating", rating);
    // Half the rating, rounded to one decimal: 87 gives round(43.5) = 44, so 4.4.
    o.real("rating_5based", std::round(r10 / 2.0) / 10.0);
    if (v == 5)
        o.num("added", qint64(kAddedFrom + (hv >> 20) % kAddedSpan));
    else
        o.str("added", QString::number(kAddedFrom + (hv >> 20) % kAddedSpan));
    o.num("is_adult", 0).str("category_id", c.id).raw("category_ids", "[" + c.id.toLatin1() + "]");
    const QString ext = movieExtension(index);
    // A missing extension is sent as null for odd values of `v` and as an empty string for even
    // ones; the client has to cope with both.
    if (ext.isEmpty() && v % 2)
        o.null("container_extension");
    else
        o.str("container_extension", ext);
    o.null("custom_sid").str("direct_source", "");
    if (v == 8)
        o.num("tmdb", 10000 + qint64((hv >> 30) % 900000));
    else if (v == 9)
        o.str("tmdb", "");
    else
        o.str("tmdb", QString::number(10000 + (hv >> 30) % 900000));
}

// The series counterpart of appendMovie(). seriesInfo() draws the same hash with the same shifts
// for plot, cast, director and rating; a shift changed here must be changed there.
void Catalogue::appendSeries(QByteArray &out, int index) const {
    const Category &c = categoryOf(Section::Series, index);
    const quint64 hv = h(22, index);
    const int v = int(hv % 20);
    const qint64 id = seriesId(index);
    const QString title = seriesTitle(index);
    const int r10 = 50 + int((hv >> 8) % 45);
    const int year = 1995 + int((hv >> 16) % 30);
    // The ranges 1 to 12 and 1 to 28 make each result a real date, February included.
    const QString release = QStringLiteral("%1-%2-%3")
                                .arg(year)
                                .arg(twoDigits(1 + (hv >> 24) % 12), twoDigits(1 + (hv >> 28) % 28));
    php::Object o(out);
    o.num("num", index + 1).str("name", title).str("title", title).str("year", QString::number(year));
    if (v == 0)
        o.str("series_id", QString::number(id));
    else
        o.num("series_id", id);
    o.str("stream_type", "series");
    if (v == 1)
        o.str("cover", "");
    else
        o.str("cover", artUrl("series", id));
    o.str("plot", plot(hv, c.kids))
        .str("cast", cast(hv >> 3))
        .str("director", cast(hv >> 5).section(',', 0, 0));
    o.str("genre", c.genre);
    // Panels disagree on the key of the release date.
    if (v == 2)
        o.str("release_date", release);
    else if (v == 3)
        o.null("releaseDate").str("release_date", release);
    else
        o.str("releaseDate", release);
    o.str("last_modified", QString::number(kAddedFrom + (hv >> 20) % kAddedSpan));
    // An integer division: a rating of 8.7 goes out as the number 8, while the other series send
    // the text "8.7".
    if (v == 4)
        o.num("rating", r10 / 10);
    else
        o.str("rating", QString::number(r10 / 10.0, 'f', 1));
    o.real("rating_5based", std::round(r10 / 2.0) / 10.0);
    // Built apart as a one-element array and inserted raw. The address still goes through
    // php::appendString, so that it is escaped like any other string.
    QByteArray backdrop = "[";
    php::appendString(backdrop, artUrl("series-backdrop", id));
    backdrop.append(']');
    o.raw("backdrop_path", backdrop);
    o.str("youtube_trailer", "").str("episode_run_time", "45");
    o.str("category_id", c.id).raw("category_ids", "[" + c.id.toLatin1() + "]");
}

// The detail answer for one film. Title, rating, year and date of addition are drawn from the same
// salt and shifts as in appendMovie(), so the detail page agrees with the list.
QByteArray Catalogue::vodInfo(qint64 vodId) const {
    const int index = movieIndex(vodId);
    // PHP encodes an empty array as [], so for an unknown film `info` is an array and not an
    // object. Clients have to accept that change of type.
    if (index < 0) return "{\"info\":[],\"movie_data\":[]}";
    const Category &c = categoryOf(Section::Movies, index);
    const quint64 hv = h(21, index);
    const QString title = movieTitle(index);
    const int r10 = 40 + int((hv >> 8) % 55);
    const int year = movieYear(index);
    const int secs = clipSeconds(movieClip(index));
    const QString poster = artUrl("movie", vodId);
    QByteArray out;
    {
        // The blocks are there for their ends: the inner object goes out of scope before the next
        // key is added to `root`, and `root` itself before `out` is returned.
        php::Object root(out);
        QByteArray &infoOut = root.nested("info");
        {
            php::Object info(infoOut);
            info.str("kinopoisk_url", "").str("tmdb_id", QString::number(10000 + (hv >> 30) % 900000));
            info.str("name", title).str("o_name", title).str("cover_big", poster).str("movie_image", poster);
            info.str("releasedate", QStringLiteral("%1-%2-%3")
                                        .arg(year)
                                        .arg(twoDigits(1 + (hv >> 24) % 12), twoDigits(1 + (hv >> 28) % 28)));
            info.str("episode_run_time", "").str("youtube_trailer", "");
            const QString people = cast(hv >> 3);
            info.str("director", cast(hv >> 5).section(',', 0, 0)).str("actors", people).str("cast", people);
            const QString p = plot(hv, c.kids);
            info.str("description", p).str("plot", p).str("age", c.kids ? "0+" : "13+");
            info.str("country", u(kCountries[(hv >> 36) % std::size(kCountries)])).str("genre", c.genre);
            QByteArray backdrop = "[";
            php::appendString(backdrop, artUrl("backdrop", vodId));
            backdrop.append(']');
            info.raw("backdrop_path", backdrop);
            // The same length twice, in seconds and as a clock time; both come from `secs`, so
            // they cannot disagree.
            info.num("duration_secs", secs).str("duration", hms(secs)).num("bitrate", 600);
            info.str("rating", QString::number(r10 / 10.0, 'f', 1));
        }
        QByteArray &dataOut = root.nested("movie_data");
        {
            php::Object d(dataOut);
            d.num("stream_id", vodId)
                .str("name", title)
                .str("title", title)
                .str("year", QString::number(year));
            d.str("added", QString::number(kAddedFrom + (hv >> 20) % kAddedSpan));
            d.str("category_id", c.id).raw("category_ids", "[" + c.id.toLatin1() + "]");
            d.str("container_extension", movieExtension(index)).null("custom_sid").str("direct_source", "");
        }
    }
    return out;
}

// Writes one episode object. The hash is drawn from the episode id, which is unique across the
// line, so plots and dates differ between episodes, while picture and container are shared by the
// series.
void Catalogue::appendEpisode(QByteArray &out, int seriesIndex, int season, int episode) const {
    const qint64 id = episodeId(seriesIndex, season, episode);
    const quint64 hv = h(23, id);
    const int secs = episodeSeconds(episodeClip(id));
    php::Object o(out);
    o.str("id", QString::number(id)).num("episode_num", episode);
    o.str("title", episodeTitle(seriesIndex, season, episode));
    o.str("container_extension", episodeExtension(seriesIndex));
    QByteArray &infoOut = o.nested("info");
    {
        php::Object info(infoOut);
        info.str("movie_image", artUrl("series-backdrop", seriesId(seriesIndex)));
        info.str("plot", plot(hv, categoryOf(Section::Series, seriesIndex).kids));
        info.num("duration_secs", secs).str("duration", hms(secs));
        info.str("releasedate", isoDate(qint64(kAddedFrom + hv % kAddedSpan)));
        info.real("rating", (50 + hv % 45) / 10.0).num("season", season);
    }
    o.str("custom_sid", "").str("added", QString::number(kAddedFrom + hv % kAddedSpan));
    o.num("season", season).str("direct_source", "");
}

// The detail answer for a series: its seasons, its own data and all episodes. Both loops take
// their limits from seasonCount() and episodesInSeason(), which episodeRef() also checks, so each
// episode listed here has an id that resolves.
QByteArray Catalogue::seriesInfo(qint64 sid) const {
    const int index = seriesIndex(sid);
    // The PHP form of "nothing found": empty arrays even where a known series has objects.
    if (index < 0) return "{\"seasons\":[],\"info\":[],\"episodes\":[]}";
    const Category &c = categoryOf(Section::Series, index);
    const quint64 hv = h(22, index);
    const int seasons = seasonCount(index);
    const QString title = seriesTitle(index);
    const QString cover = artUrl("series", sid);
    QByteArray out;
    {
        php::Object root(out);
        {
            QByteArray &s = root.nested("seasons");
            s.append('[');
            for (int n = 1; n <= seasons; ++n) {
                if (n > 1) s.append(',');
                php::Object o(s);
                // Each season comes out a year after the one before: a series from 2001 has its
                // third season in 2003.
                o.str("air_date", QStringLiteral("%1-01-15").arg(1995 + int((hv >> 16) % 30) + n - 1));
                // Series 12, season 3 gets the id 123. One decimal digit is enough because there
                // are at most 4 seasons.
                o.num("episode_count", episodesInSeason(index, n)).num("id", sid * 10 + n);
                o.str("name", QStringLiteral("Temporada %1").arg(n))
                    .str("overview", "")
                    .num("season_number", n);
                o.str("cover", cover).str("cover_big", cover);
            }
            s.append(']');
        }
        {
            php::Object info(root.nested("info"));
            info.str("name", title)
                .str("cover", cover)
                .str("plot", plot(hv, c.kids))
                .str("cast", cast(hv >> 3));
            info.str("director", cast(hv >> 5).section(',', 0, 0)).str("genre", c.genre);
            info.str("releaseDate", QStringLiteral("%1-03-01").arg(1995 + int((hv >> 16) % 30)));
            info.str("last_modified", QString::number(kAddedFrom + (hv >> 20) % kAddedSpan));
            info.str("rating", QString::number((50 + int((hv >> 8) % 45)) / 10.0, 'f', 1));
            QByteArray backdrop = "[";
            php::appendString(backdrop, artUrl("series-backdrop", sid));
            backdrop.append(']');
            info.raw("backdrop_path", backdrop).str("youtube_trailer", "").str("episode_run_time", "45");
            info.str("category_id", c.id);
        }
        QByteArray &e = root.nested("episodes");
        // Most panels key the episodes by season; a few send an array of season arrays.
        const bool asArrays = h(24, index) % 20 == 0;
        // One series in twenty uses the array form, where the season is known only by its
        // position. The same flag must pick the keys and the closing bracket, or the JSON would
        // not parse.
        e.append(asArrays ? '[' : '{');
        for (int n = 1; n <= seasons; ++n) {
            if (n > 1) e.append(',');
            if (!asArrays) e.append('"').append(QByteArray::number(n)).append("\":");
            e.append('[');
            for (int k = 1; k <= episodesInSeason(index, n); ++k) {
                if (k > 1) e.append(',');
                appendEpisode(e, index, n, k);
            }
            e.append(']');
        }
        e.append(asArrays ? ']' : '}');
    }
    return out;
}

namespace {

// Covers what element text needs. Quotes pass unchanged, so the result is not meant for attribute
// values. The input is UTF-8, whose multi-byte characters never contain these three ASCII bytes,
// so going byte by byte is enough.
QByteArray xmlEscaped(const QByteArray &text) {
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out.append("&amp;");
            break;
        case '<':
            out.append("&lt;");
            break;
        case '>':
            out.append("&gt;");
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

} // namespace

// Has to exclude the same two values for which appendLive() sends no guide id. About nine channels
// in ten have a guide.
bool Catalogue::hasGuide(int index) const {
    const int v = int(h(20, index) % 20);
    return index >= 0 && index < m_liveCount && v != 4 && v != 5;
}

// Narrower than hasGuide(): only about 10 in 27 of those channels pass. The rest have a guide
// through the per-channel answers alone.
bool Catalogue::inXmltv(int index) const {
    return hasGuide(index) && (h(20, index) >> 8) % 27 < 10;
}

// Three days for a third of the channels in the XML guide, 0 for the others. With the shares above
// that is about one channel in nine. The list, the guide table and the archive itself all ask
// here, so they agree on which channels have one.
int Catalogue::archiveDays(int index) const {
    return inXmltv(index) && (h(20, index) >> 12) % 3 == 0 ? 3 : 0;
}

QString Catalogue::epgChannelId(int index) const {
    return QStringLiteral("canal%1.demo").arg(liveId(index));
}

// Searches only the UTC day that holds `t`. If no programme covers the moment, a default Programme
// comes back, not an error. A programme ends just before its stop, so at the border the later one
// is found.
Catalogue::Programme Catalogue::programmeAt(int index, qint64 t) const {
    Programme found;
    // Rounds towards the past: plain division would put t = -1 on day 0, whereas (-1 - 86399) /
    // 86400 = -1.
    const qint64 day = t >= 0 ? t / 86400 : (t - 86399) / 86400;
    forEachProgramme(index, day, [&](const Programme &p) {
        if (p.start <= t && t < p.stop) found = p;
    });
    return found;
}

// The stop is exclusive, so the moment it names already belongs to the next programme, including
// across midnight.
Catalogue::Programme Catalogue::programmeAfter(int index, const Programme &p) const {
    return programmeAt(index, p.stop);
}

namespace {
// Keeps a theme without a row, which is General, inside the tables by using the last row.
int themeOfChannel(const Category &c) {
    return std::min<int>(c.theme, int(std::size(kProgrammes)) - 1);
}
} // namespace

// Returns a reference into the pools, so no text is built per programme; it is valid as long as
// the catalogue's texts live. programmeTitleXml() must index in the same way.
const QByteArray &Catalogue::programmeTitle(int index, const Programme &p) const {
    const int theme = themeOfChannel(categoryOf(Section::Live, index));
    return theme == Movies ? m_texts->films[p.hash % kTextPool] : m_texts->titles[theme][p.hash % 8];
}

const QByteArray &Catalogue::programmeTitleXml(int index, const Programme &p) const {
    const int theme = themeOfChannel(categoryOf(Section::Live, index));
    return theme == Movies ? m_texts->filmsXml[p.hash % kTextPool] : m_texts->titlesXml[theme][p.hash % 8];
}

// Films and series take a plot. Its index is the hash shifted by 4, so that a plot is not tied to
// one film title. The other themes join the title and the theme's sentence.
QByteArray Catalogue::programmeDescription(int index, const Programme &p) const {
    const int theme = themeOfChannel(categoryOf(Section::Live, index));
    if (theme == Movies || theme == SeriesTh) return m_texts->plots[(p.hash >> 4) % kTextPool];
    return programmeTitle(index, p) + ". " + m_texts->about[theme];
}

// Both parts are already escaped and the ". " between them needs no escaping, so the result can go
// straight into an element. It must follow programmeDescription() branch by branch.
QByteArray Catalogue::programmeDescriptionXml(int index, const Programme &p) const {
    const int theme = themeOfChannel(categoryOf(Section::Live, index));
    if (theme == Movies || theme == SeriesTh) return m_texts->plotsXml[(p.hash >> 4) % kTextPool];
    return programmeTitleXml(index, p) + ". " + m_texts->aboutXml[theme];
}

namespace {
// One guide entry as panels send it, with title and description in Base64. A negative `now` leaves
// out now_playing and has_archive, the two fields that only the full table carries.
void appendListing(QByteArray &out, qint64 streamId, const Catalogue::Programme &p, const QByteArray &title,
                   const QByteArray &desc, bool archive, qint64 now) {
    php::Object o(out);
    // The stream id is followed by five digits taken from the start in minutes. These repeat after
    // 100,000 minutes, about 69 days, far more than the ten days of one table, so ids stay
    // distinct within an answer.
    o.str("id", QString::number(streamId * 100000 + (p.start / 60) % 100000))
        .str("epg_id", QString::number(streamId));
    o.str("title", QString::fromLatin1(title.toBase64())).str("lang", "es");
    const auto fmt = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // With no zone given, Qt formats in the local zone of the process. start_timestamp carries the
    // same moment independent of any zone.
    o.str("start", QDateTime::fromSecsSinceEpoch(p.start).toString(fmt));
    o.str("end", QDateTime::fromSecsSinceEpoch(p.stop).toString(fmt));
    o.str("description", QString::fromLatin1(desc.toBase64()));
    o.str("channel_id", QStringLiteral("canal%1.demo").arg(streamId));
    o.str("start_timestamp", QString::number(p.start)).str("stop_timestamp", QString::number(p.stop));
    if (now >= 0) {
        o.num("now_playing", p.start <= now && now < p.stop ? 1 : 0);
        // Only a programme that has ended is marked; the one on air is not, even on a channel with
        // an archive.
        o.num("has_archive", archive && p.stop <= now ? 1 : 0);
    }
}
} // namespace

QByteArray Catalogue::shortEpg(qint64 streamId, int limit, qint64 now) const {
    const int index = liveIndex(streamId);
    // Channels without a guide id have no guide, as on real lines.
    if (index < 0 || !hasGuide(index)) return "{\"epg_listings\":[]}";
    QByteArray out = "{\"epg_listings\":[";
    // Starts with the programme on air and follows the chain from stop to start. A limit of 0 or
    // less gives an empty list.
    Programme p = programmeAt(index, now);
    for (int n = 0; n < limit; ++n) {
        if (n > 0) out.append(',');
        appendListing(out, streamId, p, programmeTitle(index, p), programmeDescription(index, p), false, -1);
        p = programmeAfter(index, p);
    }
    out.append("]}");
    return out;
}

// Unlike shortEpg(), this passes `now`, so each entry says whether it is playing and whether it
// can be replayed.
QByteArray Catalogue::simpleDataTable(qint64 streamId, qint64 now) const {
    const int index = liveIndex(streamId);
    if (index < 0 || !hasGuide(index)) return "{\"epg_listings\":[]}";
    // The whole table the panel holds: the same days as its XMLTV guide.
    const qint64 today = now / 86400;
    QByteArray out = "{\"epg_listings\":[";
    bool first = true;
    // Ten UTC days: three before today, today and six after. The past part is as long as the
    // archive, so the programmes that can be replayed appear in the table.
    for (qint64 day = today - 3; day < today + 7; ++day)
        forEachProgramme(index, day, [&](const Programme &p) {
            if (!first) out.append(',');
            first = false;
            appendListing(out, streamId, p, programmeTitle(index, p), programmeDescription(index, p),
                          archiveDays(index) > 0, now);
        });
    out.append("]}");
    return out;
}

// The way back from an artUrl() address: it gives title, subtitle and hash for drawing, or nothing
// for an unknown kind or id. Titles come from the same functions as the lists, so a picture shows
// the name the client displays. The backdrops have no subtitle, and each kind has its own salt, so
// a film's poster and its backdrop get different hashes.
std::optional<Catalogue::Art> Catalogue::art(const QString &kind, qint64 id) const {
    if (kind == QLatin1String("channel")) {
        const int i = liveIndex(id);
        if (i < 0) return std::nullopt;
        return Art{channelName(i), categoryOf(Section::Live, i).name, h(50, i)};
    }
    if (kind == QLatin1String("movie")) {
        const int i = movieIndex(id);
        if (i < 0) return std::nullopt;
        return Art{movieTitle(i), categoryOf(Section::Movies, i).genre, h(51, i)};
    }
    if (kind == QLatin1String("series")) {
        const int i = seriesIndex(id);
        if (i < 0) return std::nullopt;
        return Art{seriesTitle(i), categoryOf(Section::Series, i).genre, h(52, i)};
    }
    if (kind == QLatin1String("series-backdrop")) {
        const int i = seriesIndex(id);
        if (i < 0) return std::nullopt;
        return Art{seriesTitle(i), QString(), h(54, i)};
    }
    if (kind == QLatin1String("backdrop")) {
        const int i = movieIndex(id);
        if (i < 0) return std::nullopt;
        return Art{movieTitle(i), QString(), h(53, id)};
    }
    return std::nullopt;
}

} // namespace demo
