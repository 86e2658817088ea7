#include "framework/text/source/JBLocaleTables.h"

namespace jblocale {

namespace {
constexpr const char* kUntranslated = "Untranslated";
}

const sLanguage kLanguages[44] = {
    {"English", "English", "en", "enu", 1033, 1, 54},
    {"UK English", "English", "uk", "eng", 2057, 1, 53},
    {"French", "FranÇais", "fr", "fra", 1036, 3, 17},
    {"German", "Deutsch", "de", "deu", 1031, 4, 19},
    {"Italian", "Italiano", "it", "ita", 1040, 5, 30},
    {"Spanish", "Español", "es", "esn", 1034, 6, 45},
    {"Dutch", "Nederlands", "nl", "nld", 1043, 7, 34},
    {"Danish", "Dansk", "da", "dan", 1030, 8, 14},
    {"Swedish", "Svensk", "sv", "sve", 1053, 9, 46},
    {"Norwegian", kUntranslated, "no", "norwegian", 1044, 10, 36},
    {"Finnish", "Suomi", "fi", "fin", 1035, 11, 16},
    {"Hebrew", kUntranslated, "iw", "hebrew", 1037, 12, 29},
    {"Russian", "Russian", "ru", "rus", 1049, 13, 41},
    {"Portuguese", "Portugues", "pt", "ptg", 2070, 14, 39},
    {"Japanese", kUntranslated, "ja", "jpn", 1041, 15, 31},
    {"Polish", kUntranslated, "pl", "plk", 1045, 16, 38},
    {"Simplified Chinese", kUntranslated, "zh", "chs", 2052, 17, 10},
    {"Traditional Chinese", kUntranslated, "zh", "cht", 1028, 18, 22},
    {"Thai", kUntranslated, "th", "thai", 1054, 19, 50},
    {"Korean", kUntranslated, "ko", "kor", 1042, 20, 32},
    {"Hindi", nullptr, "hi", "hindi", 1081, 21, 25},
    {"Arabic", nullptr, "ar", "arabic", 1025, 22, 26},
    {"Bulgarian", nullptr, "bg", "rus", 1026, 13, 7},
    {"Cyrillic", nullptr, "ru", "rus", 1, 13, 41},
    {"Ukranian", nullptr, "uk", "rus", 1058, 13, 52},
    {"Czech", nullptr, "cs", "csy", 1029, 26, 13},
    {"Greek", nullptr, "el", "ell", 1032, 27, 20},
    {"Hungarian", nullptr, "hu", "hun", 1038, 28, 23},
    {"Icelandic", nullptr, "is", "isl", 1039, 29, 24},
    {"Romanian", nullptr, "ro", "romanian", 1048, 30, 40},
    {"Latin", nullptr, "la", "latin", 1, 31, 30},
    {"Slovak", nullptr, "sk", "sky", 1051, 32, 43},
    {"Albanian", nullptr, "al", "albanian", 1052, 33, 1},
    {"Turkish", nullptr, "tr", "trk", 1055, 34, 51},
    {"Brazilian Portuguese", "Portugues", "pt", "ptb", 1046, 35, 6},
    {"Swiss French", nullptr, "fr", "frs", 1, 3, 47},
    {"Canadian French", nullptr, "fr", "frc", 1, 3, 8},
    {"Belgian French", nullptr, "fr", "frb", 1, 3, 5},
    {"Swiss German", nullptr, "gr", "des", 1, 4, 47},
    {"Swiss Italian", nullptr, "it", "its", 1, 5, 47},
    {"Belgian Dutch", nullptr, "nl", "nlb", 1, 7, 5},
    {"Mexican Spanish", nullptr, "sp", "esm", 2058, 6, 33},
    {"Tagalog", nullptr, "tl", "tagalog", 1, 43, 37},
    {"Vietnamese", nullptr, "vi", "vietnamese", 1066, 44, 55},
};

const sCountry kCountries[56] = {
    {"al", "Albania", 0},         {"ar", "Argentina", 6},      {"au", "Australia", 2},
    {"at", "Austria", 4},         {"be", "Belgium", 38},       {"br", "Brazil", 35},
    {"bg", "Bulgaria", 23},       {"ca", "Canada", 1},         {"cl", "Chile", 6},
    {"cn", "China", 17},          {"co", "Colombia", 6},       {"cu", "Cuba", 6},
    {"cz", "Czech Republic", 26}, {"dk", "Denmark", 8},        {"eg", "Egypt", 1},
    {"fi", "Finland", 11},        {"fr", "France", 0},         {"ge", "Georgia", 13},
    {"de", "Germany", 4},         {"gr", "Greece", 27},        {"", "Holy See", 0},
    {"hk", "Hong Kong", 18},      {"hu", "Hungray", 28},       {"is", "Iceland", 29},
    {"in", "India", 1},           {"ir", "Iran", 22},          {"iq", "Iraq", 22},
    {"ie", "Ireland", 2},         {"il", "Israel", 12},        {"it", "Italy", 5},
    {"jp", "Japan", 15},          {"kr", "Korea", 20},         {"mx", "Mexico", 42},
    {"nl", "Netherlands", 7},     {"nz", "New Zealand", 2},    {"no", "Norway", 10},
    {"ph", "Philippines", 43},    {"pl", "Poland", 16},        {"pt", "Portugal", 14},
    {"ro", "Romania", 30},        {"ru", "Russia", 13},        {"sg", "Singapore", 17},
    {"sk", "Slovakia", 32},       {"si", "Slovenia", 1},       {"es", "Spain", 6},
    {"se", "Sweden", 9},          {"ch", "Switzerland", 2},    {"sy", "Syria", 1},
    {"tw", "Taiwan", 18},         {"th", "Thailand", 19},      {"tr", "Turkey", 0},
    {"ua", "Ukraine", 25},        {"gb", "United Kingdom", 2}, {"us", "United States", 1},
    {"vn", "Vietnam", 44},        {"yu", "Yugoslavia", 32},
};

namespace {

struct sWindowsIds {
    uint32_t language;
    uint32_t ids[19];
};

// Zero ends a row.
constexpr sWindowsIds kWindowsIds[] = {
    {2, {2057, 3081, 5129, 6153, 7177, 8201, 9225, 10249, 11273, 12297, 13321}},
    {3, {1036, 2060, 3084, 4108, 5132, 6156}},
    {4, {1031, 2055, 3079, 4103, 5127}},
    {5, {1040, 2064}},
    {6, {1034, 3082, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346,
         15370, 16394, 17418, 18442, 19466, 20490}},
    {7, {1043, 2067}},
    {9, {1053, 2077}},
    {10, {1044, 2068}},
    {17, {2052, 4100, 5124}},
    {18, {1028, 3076}},
    {20, {1042, 2066}},
    {22, {1025, 2049, 3073, 4097, 5121, 6145, 7169, 8193, 9217, 10241, 11265, 12289, 13313,
          14337, 15361, 16385}},
    {8, {1030}},   {11, {1035}}, {12, {1037}}, {13, {1049}}, {14, {2070}}, {15, {1041}},
    {16, {1045}},  {19, {1054}}, {21, {1081}}, {23, {1026}}, {25, {1058}}, {26, {1029}},
    {27, {1032}},  {28, {1038}}, {29, {1039}}, {30, {1048}}, {32, {1051}}, {33, {1052}},
    {34, {1055}},  {35, {1046}}, {42, {2058}}, {44, {1066}},
};

const char* const kDaysEnglish[7] = {"Monday", "Tuesday", "Wednesday", "Thursday",
                                     "Friday", "Saturday", "Sunday"};
const char* const kDaysFrench[7] = {"Lundi", "Mardi", "Mercredi", "Jeudi",
                                    "Vendredi", "Samedi", "Dimanche"};
const char* const kDaysGerman[7] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag",
                                    "Freitag", "Samstag", "Sonntag"};
const char* const kDaysItalian[7] = {"Lunedì", "Martedì", "Mercoledì", "Giovedì",
                                     "Venerdì", "Sabato", "Domenica"};
const char* const kDaysSpanish[7] = {"Lunes", "Martes", "Miércoles", "Jueves",
                                     "Viernes", "Sábado", "Domingo"};
const char* const kDaysDutch[7] = {"Maandag", "Dinsdag", "Woensdag", "Donderdag",
                                   "Vrijdag", "Zaterdag", "Zondag"};
const char* const kDaysDanish[7] = {"Mandag", "Tirsdag", "Onsdag", "Torsdag",
                                    "Fredag", "Lørdag", "Søndag"};
const char* const kDaysFinnish[7] = {"Maanantai", "Tiistai", "Keskiviikko", "Torstai",
                                     "Perjantai", "Lauantai", "Sunnuntai"};
const char* const kDaysPortuguese[7] = {"Segunda-feira", "Terça-feira", "Quarta-feira",
                                        "Quinta-feira",  "Sexta-feira", "Sábado", "Domingo"};
const char* const kDaysJapanese[7] = {"月曜日", "火曜日", "水曜日", "木曜日",
                                      "金曜日", "土曜日", "日曜日"};
const char* const kDaysChinese[7] = {"星期一", "星期二", "星期三", "星期四",
                                     "星期五", "星期六", "星期天"};
const char* const kDaysKorean[7] = {"월요일", "화요일", "수요일", "목요일",
                                    "금요일", "토요일", "일요일"};

const char* const kShortDaysEnglish[7] = {"Mon", "Tue", "Wed", "Thur", "Fri", "Sat", "Sun"};
const char* const kShortDaysFrench[7] = {"lun", "mar", "mer", "jeu", "ven", "sam", "dim"};
const char* const kShortDaysGerman[7] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
const char* const kShortDaysItalian[7] = {"Lun", "Mar", "Mer", "Gio", "Ven", "Sab", "Dom"};
const char* const kShortDaysSpanish[7] = {"L", "M", "X", "J", "V", "S", "D"};
const char* const kShortDaysDutch[7] = {"Ma", "Di", "Wo", "Do", "Vr", "Za", "Zo"};
const char* const kShortDaysDanish[7] = {"Man", "Tir", "Ons", "Tor", "Fre", "Lør", "Søn"};
const char* const kShortDaysSwedish[7] = {"Mån", "Tis", "Ons", "Tor", "Fre", "Lör", "Sön"};
const char* const kShortDaysFinnish[7] = {"ma", "ti", "ke", "to", "pe", "la", "su"};
const char* const kShortDaysRussian[7] = {"Пн", "Дт", "Ср", "Чт", "Пт", "Сб", "Дс"};
const char* const kShortDaysPortuguese[7] = {"Seg", "Ter", "Qua", "Qui", "Sex", "Sab", "Dom"};
const char* const kShortDaysPolish[7] = {"Po", "Wt", "Śv", "Cz", "Pt", "So", "N"};
const char* const kShortDaysThai[7] = {"จ", "อ", "พ", "พฤ", "ศ", "ส", "อา"};
const char* const kShortDaysCzech[7] = {"Po", "Út", "St", "Čt", "Pá", "So", "Ne"};

const char* const kMonthsEnglish[12] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
const char* const kMonthsFrench[12] = {"janvier", "Février", "mars",    "avril",
                                       "mai",     "juin",    "juillet", "Août",
                                       "septembre", "octobre", "novembre", "Décembre"};
const char* const kMonthsGerman[12] = {"Januar", "Februar", "März",      "April",
                                       "Mai",    "Juni",    "Juli",      "August",
                                       "September", "Oktober", "November", "Dezember"};
const char* const kMonthsItalian[12] = {"Gennaio", "Febbraio", "Marzo",     "Aprile",
                                        "Maggio",  "Giugno",   "Luglio",    "Agosto",
                                        "Settembre", "Ottobre", "Novembre", "Dicembre"};
const char* const kMonthsSpanish[12] = {"Enero", "Febrero", "Marzo",      "Abril",
                                        "Mayo",  "Junio",   "Julio",      "Agosto",
                                        "Septiembre", "Octubre", "Noviembre", "Diciembre"};
const char* const kMonthsDutch[12] = {"Januari", "Februari", "Maart",     "April",
                                      "Mei",     "Juni",     "Juli",      "Augustus",
                                      "September", "Oktober", "November", "December"};
const char* const kMonthsDanish[12] = {"januar", "februar", "marts",     "april",
                                       "maj",    "juni",    "juli",      "august",
                                       "september", "oktober", "november", "december"};
const char* const kMonthsSwedish[12] = {"Januari", "Februari", "Mars",      "April",
                                        "Maj",     "Juni",     "Juli",      "Augusti",
                                        "September", "Oktober", "November", "December"};
const char* const kMonthsFinnish[12] = {"tamikuu", "helmikuu", "maaliskuu", "huhtikuu",
                                        "toukokuu", "kesäkuu", "heinäkuu", "elokuu",
                                        "syyskuu", "lokakuu",  "marraskuu", "joulukuu"};
const char* const kMonthsPortuguese[12] = {"Janeiro", "Fevereiro", "Março",    "Abril",
                                           "Maio",    "Junho",     "Julho",    "Agosto",
                                           "Setembro", "Outubro", "Novembro", "Dezembro"};
const char* const kMonthsJapanese[12] = {"1 月", "2 月", "3 月", "4 月",  "5 月",  "6 月",
                                         "7 月", "8 月", "9 月", "10 月", "11 月", "12 月"};
const char* const kMonthsPolish[12] = {"Styczeń", "Luty",     "Marzec",   "Kwiecień",
                                       "Maj",     "Czerwiec", "Lipiec",   "Sierpień",
                                       "Wrzesień", "Padziernik", "Listopad", "Grudzień"};
const char* const kMonthsChinese[12] = {"1月", "2月", "3月", "4月",  "5月",  "6月",
                                        "7月", "8月", "9月", "10月", "11月", "12月"};
const char* const kMonthsKorean[12] = {"1월", "이월", "3월",  "4월",  "오월", "유월",
                                       "칠월", "팔월", "9월", "10월", "11월", "십이월"};

const char* const kShortMonthsEnglish[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kShortMonthsFrench[12] = {"jan",  "Fév",  "mar",  "Avr", "mai", "juin",
                                            "juil", "Août", "sept", "oct", "nov", "Déc"};
const char* const kShortMonthsGerman[12] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                                            "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
const char* const kShortMonthsItalian[12] = {"Gen", "Feb", "Mar", "Apr", "Mag", "Giu",
                                             "Lug", "Ago", "Set", "Ott", "Nov", "Dic"};
const char* const kShortMonthsSpanish[12] = {"En",  "Feb", "Mar", "Abr", "Mayo", "Jun",
                                             "Jul", "Ag",  "Sep", "Oct", "Nov",  "Dic"};
const char* const kShortMonthsDutch[12] = {"Jan", "Feb", "Mrt", "Apr", "Mei", "Jun",
                                           "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"};
const char* const kShortMonthsSwedish[12] = {"Jan", "Feb", "Mar", "Apr", "Maj", "Jun",
                                             "Jul", "Aug", "Sep", "Okt", "Nov", "Dec"};
const char* const kShortMonthsPortuguese[12] = {"Jan", "Fev", "Mar", "Abr", "Mai", "Jun",
                                                "Jul", "Ago", "Set", "Out", "Nov", "Dez"};
const char* const kShortMonthsPolish[12] = {"Sty", "Lut", "Mar", "Kwi", "Maj", "Cze",
                                            "Lip", "Sie", "Wrz", "Paź", "Lis", "Gru"};

}  // namespace

uint32_t LanguageFromWindowsId(uint32_t windowsId) {
    const uint32_t low = windowsId & 0xFFFF;
    for (const sWindowsIds& row : kWindowsIds)
        for (uint32_t id : row.ids) {
            if (id == 0)
                break;
            if (id == low)
                return row.language;
        }
    return 1;
}

const char* const* DayNames(uint32_t language) {
    switch (language) {
    case 1: case 2: case 9: case 12: case 13: case 16: case 19: return kDaysEnglish;
    case 3: return kDaysFrench;
    case 4: return kDaysGerman;
    case 5: return kDaysItalian;
    case 6: return kDaysSpanish;
    case 7: return kDaysDutch;
    case 8: case 10: return kDaysDanish;
    case 11: return kDaysFinnish;
    case 14: case 35: return kDaysPortuguese;
    case 15: return kDaysJapanese;
    case 17: case 18: return kDaysChinese;
    case 20: return kDaysKorean;
    default: return nullptr;
    }
}

const char* const* ShortDayNames(uint32_t language) {
    switch (language) {
    case 1: case 2: return kShortDaysEnglish;
    case 3: return kShortDaysFrench;
    case 4: return kShortDaysGerman;
    case 5: return kShortDaysItalian;
    case 6: return kShortDaysSpanish;
    case 7: return kShortDaysDutch;
    case 8: return kShortDaysDanish;
    case 9: return kShortDaysSwedish;
    case 11: return kShortDaysFinnish;
    case 13: return kShortDaysRussian;
    case 14: case 35: return kShortDaysPortuguese;
    case 15: case 17: case 18: case 20: return DayNames(language);
    case 16: return kShortDaysPolish;
    case 19: return kShortDaysThai;
    case 26: return kShortDaysCzech;
    default: return nullptr;
    }
}

const char* const* MonthNames(uint32_t language) {
    switch (language) {
    case 1: case 2: case 12: case 13: case 19: return kMonthsEnglish;
    case 3: return kMonthsFrench;
    case 4: return kMonthsGerman;
    case 5: return kMonthsItalian;
    case 6: return kMonthsSpanish;
    case 7: return kMonthsDutch;
    case 8: return kMonthsDanish;
    case 9: return kMonthsSwedish;
    case 11: return kMonthsFinnish;
    case 14: case 35: return kMonthsPortuguese;
    case 15: return kMonthsJapanese;
    case 16: return kMonthsPolish;
    case 17: case 18: return kMonthsChinese;
    case 20: return kMonthsKorean;
    default: return nullptr;
    }
}

const char* const* ShortMonthNames(uint32_t language) {
    switch (language) {
    case 1: case 2: case 8: case 11: case 12: case 13: case 19: return kShortMonthsEnglish;
    case 3: return kShortMonthsFrench;
    case 4: return kShortMonthsGerman;
    case 5: return kShortMonthsItalian;
    case 6: return kShortMonthsSpanish;
    case 7: return kShortMonthsDutch;
    case 9: return kShortMonthsSwedish;
    case 14: case 35: return kShortMonthsPortuguese;
    case 15: case 17: case 18: case 20: return MonthNames(language);
    case 16: return kShortMonthsPolish;
    default: return nullptr;
    }
}

}  // namespace jblocale
