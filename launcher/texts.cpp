/*
 * Holds the launcher's constant texts and file names as tables of seven entries each, ordered like
 * the Language enumeration, plus one separate set of main window texts as the window was designed.
 * Every public accessor passes its language through Clamp, so any index outside zero to six falls
 * back to the English entries instead of reading past a table. The returned references point into
 * static storage that lives for the whole program. Line breaks inside the texts are \r\n pairs,
 * and a null pointer marks a control whose text is left as it is.
 */
#include "launcher/texts.h"

namespace orvo::launcher {
namespace {

// Shared as the main window title by the English and both Chinese entries of kMain; its leading
// and trailing spaces are part of the text, and kDesign's title is a separate literal with more
// trailing spaces.
constexpr const char* kTitle = "      Installation CD       ";

// English step texts, which the window also carries as designed.
constexpr const char* kEnglishLabel1 =
    "First:\r\nif you had not installed Orvo Desktop 4.1 or later\r\nversion, please install the Orvo Desktop 4.1 "
    "first.\r\nelse please skip this step.";
constexpr const char* kEnglishLabel2 =
    "Second:\r\nPlease ensure the Orvo Desktop 4.1 had installed in\r\nyour PC, if installed, then you can install "
    "the\r\nbelow Application(include Pictorin\r\nCouduits, and other tools).";
constexpr const char* kEnglishLabel3 =
    "Third:(Optional Install)\r\nUser can use this IntelliSync application to synchronize\r\nthe Mobile data with "
    "MicroSoft Outlook.Please ensure\r\nthe previous step had finish installed, then your can\r\nselect this "
    "installation.";
// Only the heading and a line break; the Chinese entries carry a full fourth step, while the
// French, German, Spanish and Italian entries give null here, so that label keeps whatever it
// already shows.
constexpr const char* kEnglishLabel4 = "Fourth:(Optional)\r\n";

// Fields follow MainTexts in order: window caption, title, the seven buttons, then the four step
// labels. It differs from kMain's English entry in the title's padding and in the second and third
// button texts, so kMain[kEnglish] cannot stand in for it without changing what DesignTexts
// reports.
const MainTexts kDesign = {
    "Install Launcher",
    "      Installation CD           ",
    {"Install Orvo Desktop 4.1", "Install Pictorin and Conuits and other tools",
     "Install the third-party support application", "Close", "Install Chinese Package(Optional)", "Browse CD",
     "IntelliSync patch for MS Office 2003"},
    {kEnglishLabel1, kEnglishLabel2, kEnglishLabel3, kEnglishLabel4},
};

// Entry positions must match the Language values, since the accessors index with them directly.
// Sizing the array with kLanguageCount makes an eighth initializer a compile error, while a
// missing one would leave an entry of all null pointers. The French, German, Spanish and Italian
// entries give null for button[4], button[6] and label[3], so those three controls keep their
// previous texts in those languages.
const MainTexts kMain[kLanguageCount] = {
    // English
    {"Install Launcher",
     kTitle,
     {"Install Orvo Desktop 4.1", "Install Pictorin,Conduits and other tools",
      "Install the support application(IntelliSync)", "Close", "Install Chinese Package(Optional)", "Browse CD",
      "IntelliSync patch for MS Office 2003"},
     {kEnglishLabel1, kEnglishLabel2, kEnglishLabel3, kEnglishLabel4}},
    // Simplified Chinese
    {"安装向导",
     kTitle,
     {"安装 Orvo Desktop 4.1", "安装 Pictorin 和 Conduits", "安装第三方应用程序(IntelliSync)", "关闭",
      "Orvo Desktop汉化包", "浏览CD内容", "IntelliSync的MS Office 2003 补丁"},
     {"第一步：\r\n如果您还没有安装 Orvo Desktop 4.1 或更高版本，\r\n请先安装 Orvo Desktop 4.1；\r\n否则请跳过这一步。",
      "第二步：\r\n请确认您的电脑已经安装了 Orvo Desktop 4.1，\r\n然后就可以安装下面的应用程序\r\n（包括 Pictorin、Conduits "
      "和其他工具）。",
      "第三步：（可选安装）\r\n您可以用 IntelliSync 把手机资料与\r\nMicroSoft Outlook 同步。请确认前面的步骤\r\n已经安装完成，"
      "再选择这项安装。",
      "第四步：（可选）\r\n安装 Orvo Desktop 4.1 之后，再安装汉化包，\r\n即可得到中文界面。"}},
    // Traditional Chinese
    {" 安裝向導",
     kTitle,
     {"安裝 Orvo Desktop 4.1", "安裝 Pictorin 和 Conduits", "安裝第三方應用程序(IntelliSync)", "關閉",
      "Orvo Desktop漢化包", "瀏覽CD內容", "IntelliSync的MS Office 2003 補丁"},
     {"第一步：\r\n如果您還沒有安裝 Orvo Desktop 4.1 或更高版本，\r\n請先安裝 Orvo Desktop 4.1；\r\n否則請跳過這一步。",
      "第二步：\r\n請確認您的電腦已經安裝了 Orvo Desktop 4.1，\r\n然後就可以安裝下面的應用程序\r\n（包括 Pictorin、Conduits "
      "和其他工具）。",
      "第三步：（可選安裝）\r\n您可以用 IntelliSync 把手機資料與\r\nMicroSoft Outlook 同步。請確認前面的步驟\r\n已經安裝完成，"
      "再選擇這項安裝。",
      "第四步：（可選）\r\n安裝 Orvo Desktop 4.1 之後，再安裝漢化包，\r\n即可得到中文界面。"}},
    // French
    {"Lanceur d'Installation",
     "      CD d'Installation       ",
     {"Installer Orvo Desktop 4.1", "Installer Pictorin, Conduits et autres outils",
      "Installer applications de support (IntelliSync)", "Fermer", nullptr, "Explorer le CD", nullptr},
     {"Première étape :\r\nsi Orvo Desktop 4.1 ou une version plus récente\r\nn'est pas installé, installez d'abord "
      "Orvo Desktop 4.1.\r\nSinon, passez cette étape.",
      "Deuxième étape :\r\nvérifiez qu'Orvo Desktop 4.1 est installé sur\r\nvotre PC ; vous pouvez alors installer les\r\n"
      "applications ci-dessous (Pictorin,\r\nConduits et autres outils).",
      "Troisième étape : (installation facultative)\r\nIntelliSync synchronise les données du mobile\r\navec MicroSoft "
      "Outlook. Terminez d'abord\r\nl'étape précédente, puis choisissez\r\ncette installation.",
      nullptr}},
    // German
    {"Launcher installieren",
     "      CD installieren       ",
     {"Orvo Desktop 4.1 installieren", "Pictorin, Conduits und andere Anwendungen installieren",
      "Support Applikationen installieren (IntelliSync)", "Schließen", nullptr, "CD durchsuchen", nullptr},
     {"Erster Schritt:\r\nWenn Orvo Desktop 4.1 oder eine neuere Version\r\nnicht installiert ist, installieren Sie "
      "zuerst\r\nOrvo Desktop 4.1. Sonst überspringen Sie diesen Schritt.",
      "Zweiter Schritt:\r\nStellen Sie sicher, dass Orvo Desktop 4.1 auf\r\nIhrem PC installiert ist; dann können Sie "
      "die\r\nAnwendungen unten installieren (Pictorin,\r\nConduits und andere Anwendungen).",
      "Dritter Schritt: (optionale Installation)\r\nIntelliSync gleicht die Daten des Mobiltelefons\r\nmit MicroSoft "
      "Outlook ab. Schließen Sie zuerst\r\nden vorigen Schritt ab und wählen Sie dann\r\ndiese Installation.",
      nullptr}},
    // Spanish
    {"Instalar programa de inicio",
     "      CD de instalación       ",
     {"Instalar Orvo Desktop 4.1", "Instalar Pictorin, Conduits y el resto de herramientas",
      "Instalar aplicaciones auxiliares (IntelliSync)", "Cerrar", nullptr, "Explorar el CD", nullptr},
     {"Primer paso:\r\nsi no ha instalado Orvo Desktop 4.1 o una versión\r\nposterior, instale primero Orvo Desktop 4.1."
      "\r\nSi no, omita este paso.",
      "Segundo paso:\r\ncompruebe que Orvo Desktop 4.1 está instalado en\r\nsu PC; después podrá instalar las\r\n"
      "aplicaciones de abajo (Pictorin,\r\nConduits y otras herramientas).",
      "Tercer paso: (instalación opcional)\r\nIntelliSync sincroniza los datos del móvil\r\ncon MicroSoft Outlook. "
      "Termine primero\r\nel paso anterior y después elija\r\nesta instalación.",
      nullptr}},
    // Italian
    {"Installa Launcher",
     "      CD d'installazione       ",
     {"Installa Orvo Desktop 4.1", "Installa Pictorin, Conduits e altri attrezzi",
      "Installa le applicazioni di supporto (IntelliSync)", "Chiudi", nullptr, "Sfoglia CD", nullptr},
     {"Primo passo:\r\nse Orvo Desktop 4.1 o una versione successiva\r\nnon è installato, installare prima Orvo "
      "Desktop 4.1.\r\nAltrimenti saltare questo passo.",
      "Secondo passo:\r\nverificare che Orvo Desktop 4.1 sia installato sul\r\nPC; poi si possono installare le\r\n"
      "applicazioni qui sotto (Pictorin,\r\nConduits e altri attrezzi).",
      "Terzo passo: (installazione facoltativa)\r\nIntelliSync sincronizza i dati del cellulare\r\ncon MicroSoft "
      "Outlook. Completare prima\r\nil passo precedente, poi scegliere\r\nquesta installazione.",
      nullptr}},
};

// Each entry lists title, notice, ok and later, in the same language order as kMain. No field is
// null, so every language replaces all four texts; the notices break lines with a space before
// each \r\n, and the Chinese titles and buttons put spaces between characters.
const NotesTexts kNotes[kLanguageCount] = {
    {"Important Notice",
     "If you want to use any existing user data on this mobile phone. You have to \r\npress the \"Extract\" button to "
     "launch data extraction tools, create a new \r\nuser and then extract existing user data to this new user. "
     "Please Zumlink \r\nthis mobile phone with the new user. If you try to Zumlink directly with \r\nexisting user, it "
     "would cause the mobile phone works abnormally.",
     "Extract", "Do it later"},
    {"重 要 提 示",
     "如果您要使用这部手机上已有的用户资料，请按“转移资料”按钮\r\n启动资料转移工具，建立一个新用户，再把已有的用户资料\r\n"
     "转移到这个新用户。请用新用户 Zumlink 这部手机。如果直接\r\n用已有的用户 Zumlink，手机会工作不正常。",
     "转 移 资 料", "以 后 再 说"},
    {"重 要 提 示",
     "如果您要使用這部手機上已有的用戶資料，請按“轉移資料”按鈕\r\n啟動資料轉移工具，建立一個新用戶，再把已有的用戶資料\r\n"
     "轉移到這個新用戶。請用新用戶 Zumlink 這部手機。如果直接\r\n用已有的用戶 Zumlink，手機會工作不正常。",
     "轉 移 資 料", "以 后 再 說"},
    {"Avis Important",
     "Pour utiliser les données d'utilisateur déjà présentes sur ce mobile, \r\nappuyez sur \"Extraire\" pour lancer "
     "l'outil d'extraction, créez un \r\nnouvel utilisateur et extrayez-y les données existantes. Faites ensuite \r\n"
     "le Zumlink de ce mobile avec le nouvel utilisateur. Un Zumlink direct avec \r\nl'utilisateur existant ferait "
     "mal fonctionner le mobile.",
     "Extraire", "Remettre à plus tard"},
    {"Wichtiger Hinweis",
     "Wenn Sie vorhandene Benutzerdaten dieses Mobiltelefons verwenden möchten, \r\ndrücken Sie \"Extrahieren\", um "
     "das Extraktionswerkzeug zu starten, legen Sie \r\neinen neuen Benutzer an und übertragen Sie die Daten zu ihm. "
     "Führen Sie dann \r\nden Zumlink mit dem neuen Benutzer aus. Ein direkter Zumlink mit dem \r\nvorhandenen Benutzer "
     "lässt das Mobiltelefon fehlerhaft arbeiten.",
     "Extrahieren", "Später erledigen"},
    {"Aviso importante",
     "Si desea usar los datos de usuario que ya hay en este móvil, pulse \r\n\"Extraer\" para abrir la herramienta de "
     "extracción, cree un usuario \r\nnuevo y extraiga a él los datos existentes. Después haga el Zumlink \r\nde este "
     "móvil con el usuario nuevo. Un Zumlink directo con el usuario \r\nexistente haría que el móvil funcionara mal.",
     "Extraer", "Hacerlo más tarde"},
    {"Avviso importante",
     "Per usare i dati utente già presenti su questo cellulare, premere \r\n\"Estrai\" per avviare lo strumento di "
     "estrazione, creare un nuovo \r\nutente ed estrarvi i dati esistenti. Eseguire poi il Zumlink del \r\ncellulare "
     "con il nuovo utente. Un Zumlink diretto con l'utente \r\nesistente farebbe funzionare male il cellulare.",
     "Estrai", "Esegui questo più tardi"},
};

// The caption is null for English and both Chinese languages, which keeps the form's own caption
// for them, while the other four supply one. The German and Spanish prompts contain a \r\n, so
// they span two lines.
const AgreementTexts kAgreement[kLanguageCount] = {
    {nullptr, " To install this product, you must accept this agreement!", "I Agree", "I Disagree"},
    {nullptr, "如果要安装此程序必须接受此协议！", "我同意", "我不同意"},
    {nullptr, "如果要安裝此程序必須接受此協議！", "我同意", "我不同意"},
    {"LICENCE D'UTILISATION FINALE", "Pour installer ce produit, vous devez accepter cet accord !", "J'accepte",
     "Je n'accepte pas"},
    {"END-BENUTZER LIZENZ VEREINBARUNG", "Zur Installation dieses Produkts muss den Bedingungen\r\nzugestimmt werden!",
     "Ich stimme zu", "Ich stimme nicht zu"},
    {"FIN-ACUERDO DE LICENCIA DE USUARIO",
     "¡Para instalar este producto, deberá aceptar las condiciones de\r\n este contrato!", "Acepto", "No acepto"},
    {"ACCORDO DI LICENZA PER L'UTENTE FINALE", "Per installare questo prodotto, devi accettare questo accordo!",
     "Accetto", "Non accetto"},
};

// Each entry gives the information document, the agreement text file, the synchronisation setup
// folder and the reader installer suffix. The folder and suffix codes follow no single pattern:
// English uses ENG and enu, German GER and deu, Spanish ESP and esp, so each column has to be
// looked up rather than derived from another. For example, FilesOf(kFrench).agreement is
// LicenseFRA.txt, while the English one is License.txt with no suffix.
const LanguageFiles kFiles[kLanguageCount] = {
    {"Information_ENG.doc", "License.txt", "ENG", "enu"},     {"Information_CHS.doc", "LicenseGB.txt", "CHS", "chs"},
    {"Information_CHT.doc", "LicenseBIG5.txt", "CHT", "cht"}, {"Information_FRA.doc", "LicenseFRA.txt", "FRA", "fra"},
    {"Information_GER.doc", "LicenseGER.txt", "GER", "deu"},  {"Information_SPA.doc", "LicenseSPA.txt", "ESP", "esp"},
    {"Information_ITA.doc", "LicenseITA.txt", "ITA", "ita"},
};

// Maps any index that is negative or not below kLanguageCount to kEnglish and passes the rest
// through: Clamp(3) is 3, while Clamp(7) and Clamp(-1) are both 0.
int Clamp(int language) { return language >= 0 && language < kLanguageCount ? language : kEnglish; }

}  // namespace

// The returned entry holds null texts for French, German, Spanish and Italian, so a setter using
// it has to skip those fields.
const MainTexts& MainTextsOf(int language) { return kMain[Clamp(language)]; }
// Every kNotes field is filled, so none of these texts is null.
const NotesTexts& NotesTextsOf(int language) { return kNotes[Clamp(language)]; }
// The caption may be null, in which case the form's own caption stays.
const AgreementTexts& AgreementTextsOf(int language) { return kAgreement[Clamp(language)]; }
// An out-of-range language yields the English names, such as Information_ENG.doc and License.txt.
const LanguageFiles& FilesOf(int language) { return kFiles[Clamp(language)]; }
// Takes no language and is not clamped: it returns kDesign, the texts the window carries before
// any language setter runs.
const MainTexts& DesignTexts() { return kDesign; }

}  // namespace orvo::launcher
