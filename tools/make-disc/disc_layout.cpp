/*
 * Builds the path lists of the simulated disc that the header declares, each relative to the
 * disc's root: the programs, the documents and the agreement texts. The sync setups, reader
 * installers and documents are formed from three seven-entry tables of folders and suffixes, so
 * adding one of them means adding an entry to the matching table.
 */
#include "tools/make-disc/disc_layout.h"

#include "platform/base/text/text.h"

namespace orvo::disc {
namespace {

const char* const kSyncFolders[] = {"ENG", "CHS", "CHT", "FRA", "GER", "ESP", "ITA"};
const char* const kReaderSuffixes[] = {"enu", "chs", "cht", "fra", "deu", "esp", "ita"};
const char* const kDocumentSuffixes[] = {"ENG", "CHS", "CHT", "FRA", "GER", "SPA", "ITA"};

}  // namespace

// For example, SyncSetup("FRA") gives the path ISLite/FRA/Disk1/setup.exe.
std::string SyncSetup(const std::string& folder) { return text::JoinPath("ISLite", folder, "Disk1/setup.exe"); }

// Compares exact strings against each sync folder's setup path, so a path in another case or with
// backslashes is not recognised.
bool IsSyncSetup(const std::string& relative) {
    for (const char* f : kSyncFolders)
        if (relative == SyncSetup(f)) return true;
    return false;
}

// Five fixed programs, then the seven sync setups, then the seven reader installers, giving
// nineteen entries in that order.
std::vector<std::string> Programs() {
    std::vector<std::string> out = {kSuiteSetup, kAlbumSetup, kChinesePackageSetup, kOfficePatch, kDataExtraction};
    for (const char* f : kSyncFolders) out.push_back(SyncSetup(f));
    for (const char* s : kReaderSuffixes) out.push_back(std::string("AcrobatReader/AdbeRdr60_") + s + ".exe");
    return out;
}

std::vector<std::string> Documents() {
    std::vector<std::string> out;
    // One document per suffix, for example "Information_FRA.doc".
    for (const char* s : kDocumentSuffixes) out.push_back(std::string("Information_") + s + ".doc");
    return out;
}

// Built once on the first call; each text is held as UTF-8 together with the code page its file is
// written in.
const std::vector<AgreementText>& AgreementTexts() {
    static const std::vector<AgreementText> texts = {
        {"License.txt", 1252,
         "END-USER LICENSE AGREEMENT\r\n\r\nThis test disc's synchronisation application may be installed on one "
         "computer.\r\nIt comes without any warranty.\r\n"},
        {"LicenseGB.txt", 936,
         "最终用户许可协议\r\n\r\n本测试光盘上的同步程序只能安装在一台电脑上。\r\n本程序不附带任何担保。\r\n"},
        {"LicenseBIG5.txt", 950,
         "最終用戶許可協議\r\n\r\n本測試光碟上的同步程式只能安裝在一台電腦上。\r\n本程式不附帶任何擔保。\r\n"},
        {"LicenseFRA.txt", 1252,
         "LICENCE D'UTILISATION FINALE\r\n\r\nL'application de synchronisation de ce disque d'essai peut être "
         "installée sur un ordinateur.\r\n"},
        {"LicenseGER.txt", 1252,
         "END-BENUTZER LIZENZ VEREINBARUNG\r\n\r\nDie Synchronisationsanwendung dieser Test-CD darf auf einem "
         "Rechner installiert werden.\r\nSchließlich gilt keine Gewährleistung.\r\n"},
        {"LicenseSPA.txt", 1252,
         "FIN-ACUERDO DE LICENCIA DE USUARIO\r\n\r\nLa aplicación de sincronización de este disco de prueba puede "
         "instalarse en un ordenador.\r\n"},
        {"LicenseITA.txt", 1252,
         "ACCORDO DI LICENZA PER L'UTENTE FINALE\r\n\r\nL'applicazione di sincronizzazione di questo disco di prova "
         "può essere installata su un computer.\r\n"},
    };
    return texts;
}

}  // namespace orvo::disc
