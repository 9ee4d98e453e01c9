/*
 * Holds the two converter programs' interface texts and looks them up by base row and language.
 * Each TextRow pairs a base number with one text per language. Get finds the first row with that
 * base and picks the language's text, falling back to English. Row first splits a flat row number
 * into base and language. LanguageIndexFromLangId turns the user's language identifier into the
 * index these lookups take, and the two accessors at the end hand out the constant tables built
 * below.
 */
#include "converters/common/texts.h"

namespace orvo::converters {

// Maps a language identifier to one of the interface languages the tables carry; every identifier
// not listed, zero included, gets English.
int LanguageIndexFromLangId(std::uint16_t langId) {
    // Only the low ten bits count, so the upper bits never change the result: 0x0407 & 0x3FF and
    // 0x0807 & 0x3FF both give 0x07, hence German.
    switch (langId & 0x3FF) {
        case 0x07: return kGerman;
        case 0x0C: return kFrench;
        case 0x10: return kItalian;
        case 0x0A: return kSpanish;
        default: return kEnglish;
    }
}

// Returns the text of the first row whose base equals `base`, in `language`. The view points into
// the row's own string, so it stays valid as long as that string does. For the two tables here
// those strings are literals with static storage.
std::string_view TextTable::Get(int base, int language) const {
    // Negative indexes, and kLanguageCount or above, read English instead of going past the row's
    // array.
    if (language < 0 || language >= kLanguageCount) language = kEnglish;
    // A plain linear search in declaration order. Where two rows share a base, only the first is
    // ever seen.
    for (const TextRow& r : rows_) {
        // Rows with another base are passed over; the first match ends the search whatever texts
        // it holds.
        if (r.base != base) continue;
        // The cast only matches the array's size type; the check above has already put the index
        // within 0 … kLanguageCount − 1.
        const char* t = r.texts[static_cast<std::size_t>(language)];
        // A row without a text for this language shows its English text rather than nothing.
        if (!t) t = r.texts[kEnglish];
        // If the English text is missing too, the result is an empty view rather than one built
        // from a null pointer, so callers can still make a std::string from it.
        return t ? std::string_view(t) : std::string_view();
    }
    // An unknown base is not treated as an error: the caller gets an empty text, which
    // AddAboutItem, for one, takes as "add nothing".
    return {};
}

// Takes one flat row number that already carries its language, reading it as a base plus a
// language index.
std::string_view TextTable::Row(int row) const {
    // The origin the bases are counted from: every base Row can produce is 102 plus a multiple of
    // kLanguageCount.
    constexpr int kFirstBase = 102;
    // The double modulo keeps the offset within 0 … kLanguageCount − 1 even below 102, where C++ %
    // gives a negative remainder. With five languages, row 108 gives (6 % 5 + 5) % 5 = 1 and reads
    // Get(107, 1). Row 100 gives (−2 % 5 + 5) % 5 = 3 and reads Get(97, 3).
    int offset = ((row - kFirstBase) % kLanguageCount + kLanguageCount) % kLanguageCount;
    // Get then does the search and the English fallback; the offset is already in range, so its
    // own range check never changes it here.
    return Get(row - offset, offset);
}

namespace {

// Rows in English, German, French, Italian and Spanish, byte for byte as the
// programs show them (their spelling included).
constexpr TextRow kSoundRows[] = {
    {kRowAdd, {"Add", "Zuf\xFCgen", "Ajouter", "Aggiungi", "Adicione"}},
    {kRowRemove, {"Remove", "Entfernen", "Enlever", "Rimuovi", "Remueva"}},
    {kRowPlay, {"Play", "Wiedergabe", "Lecture", "Riproduci", "Ejecute"}},
    {kRowStop, {"Stop", "Stopp", "Stop", "Interrompi", "Pare"}},
    {kRowConvert, {"Convert", "Umwandeln", "Convertir", "Converti", "Convierta"}},
    {kRowResetStatus,
     {"Reset Status", "Reset Status", "R\xE9initialiser \xC9tat", "Resetta stato", "Estatus Reinicie"}},
    {kRowExit, {"Exit", "Verlassen", "Quitter", "Esci", "Salida"}},
    {kRowSameFolder,
     {"In the same folder as original file(s)", "In der gleichen Datei wie Originaldatei(en)",
      "Dans le m\xEAme dossier que le(s) fichier(s) d'origine", "Nella stessa cartella dei file originali",
      "En la misma Carpeta como Archivo(S)  Original"}},
    {kRowAutomaticInstallation,
     {"Automatic Installation", "Automatische Installation", "Installation Automatique", "Installazione automatica",
      "Instalaci\xF3n Autom\xE1tica"}},
    {kRowActionGroup, {"Action", "Aktionseintrag", "Action", "Azione", "Acci\xF3n"}},
    {kRowSaveToGroup,
     {"Save File(s) To", "Datei(en) speichern in", "Sauvegarder Fichier(s) vers", "Salva come",
      "Guarde Archivo(s) en "}},
    {kRowUserLabel, {"User:", "Benutzer", "Utilisateur:", "Utente", "Usuario"}},
    {kRowTitle, {"Tonalix", "Tonalix", "Tonalix", "Tonalix", "Tonalix"}},
    {kRowAboutCaption, {"About Tonalix", "Hinweis Tonalix", "A propos d'Tonalix", "Su Tonalix", "Acerca del Tonalix"}},
    {kRowAboutOk, {"OK", "OK", "OK", "OK", "Acepto"}},
    {kRowAboutVersion,
     {"Tonalix Version 1.5", "Tonalix Version 1.5", "Tonalix Version 1.5", "Tonalix Versione 1.5",
      "Tonalix Versi\xF3n 1.5"}},
    {kRowAboutNotice,
     {"Copyright (C) 2004 Nuvex", "Urheberrecht (C) 2004 Nuvex", "Droits d'auteur (C) 2004 Nuvex",
      "Diritti d'autore (C) 2004 Nuvex", "Derechos de autor (C) 2004 Nuvex"}},
    {kRowStartErrorCaption, {"Error", "Fehler", "Erreur", "Errore", "Error"}},
    {kRowStartError,
     {"Initialize placer.dll error!", "Initialisierung placer.dll Fehler!", "Erreur d'initialisation Placer.dll!",
      "Errore di inizializzazione Placer.dll!", "Inicialice error Placer.dll!"}},
    {kRowColumnFileName, {"File Name", "Dateiname", "Nom du Fichier", "Nome di file", "Nombre del Archivo"}},
    {kRowColumnFileSize,
     {"File Size",
      "Dateigr\xF6\xDF"
      "e",
      "Taille du Fichier", "Dimensioni file", "Tama\xF1o del Archivo"}},
    {kRowAddFilter,
     {"Audio files(*.mid;*.imy;*.adp)|*.mid;*.imy;*.adp|", "Audio Dateien(*.mid;*.imy;*.adp)|*.mid;*.imy;*.adp|",
      "Fichiers audio(*.mid;*.imy;*.adp)|*.mid;*.imy;*.adp|", "File audio(*.mid;*.imy;*.adp)|*.mid;*.imy;*.adp|",
      "Archivos de Audio(*.mid;*.imy;*.adp)|*.mid;*.imy;*.adp|"}},
    {kRowStatusConvert, {"Convert", "Umwandeln", "Convertir", "Converti", "Convierta"}},
    {kRowReady,
     {"Be ready for converting...\r\n", "Bereit zur Umwandlung...\r\n", "Pr\xE9parez-vous \xE0 convertir...\r\n",
      "Pronti per la conversione...\r\n", "Est\xE9 listo para conversi\xF3n....\r\n"}},
    {kRowIMelodyFailure,
     {"Convert imelody to midi failure!\r\n", "Umwandlung von imelody zu midi fehlgeschlagen!\r\n",
      "\xC9"
      "chec de conversion imelody vers midi!\r\n",
      "Impossibile convertire da melodia a midi!\r\n", "Fallo al convertir imelody a midi!\r\n"}},
    {kRowAllocateError,
     {"Allocate memory error!\r\n", "Speicherfehler suchen!\r\n", "Erreur allocation m\xE9moire!\r\n",
      "Errore di allocazione di memoria!\r\n", "Error al Asignar Memoria!\r\n"}},
    {kRowCreateFileError,
     {"Create file error!\r\n", "Fehlermeldung erzeugen!\r\n",
      "Erreur de cr\xE9"
      "ation de fichier!\r\n",
      "Errore di creazione file!\r\n", "Error al Crear el Archivo!\r\n"}},
    {kRowOpenFileError,
     {"Open file error!\r\n",
      "Fehler beim \xD6"
      "ffnen der Datei!\r\n",
      "Erreur d'ouverture de fichier!\r\n", "Errore di apertura file!\r\n", "Error al Abrir el Archivo!\r\n"}},
    {kRowStopped, {"Stop.\r\n", "Stopp.\r\n", "Stop.\r\n", "Interrompi!\r\n", "Det\xE9ngase!\r\n"}},
    {kRowPlaying,
     {"Playing...\r\n", "Wiedergabe...\r\n", "Lecture...\r\n", "Riproduzione in corso...\r\n", "Ejecutando...\r\n"}},
    {kRowSuccess,
     {"Convert successfully!\r\n", "Umwandlung erfolgreich!\r\n", "Conversion r\xE9ussie!\r\n",
      "Conversione riuscita!\r\n", "Conversi\xF3n Exitosa!\r\n"}},
    {kRowMidiFormatError,
     {"Midi file format error!\r\n", "Midi Dateiformat Fehler!\r\n", "Erreur de format fichier midi!\r\n",
      "Errore del formato del file Midi!\r\n", "Error en el formato Midi del archivo!\r\n"}},
    {kRowExtensionError,
     {"Extension name of media file is error!\r\n", "Erweiterung der Mediendatei ist fehlerhaft!\r\n",
      "Extension du fichier m\xE9"
      "dia incorrecte!\r\n",
      "Nome per l'estensione del media file errato!\r\n", "El nombre de la extensi\xF3n del Archivo es errado!\r\n"}},
    {kRowRunStopped,
     {"Converson interrupt! File name Error(", "Umwandlung unterbrochen! Dateiname(",
      "Interruption conversion! Nom fichier Erreur(", "Conversione interrotta! Errore di nome di file(",
      "Conversi\xF3n interrumpida  Error en nombre de archivo("}},
    {kRowIMelodyQuestion,  // the iMelody question
     {
         "iMelody format file(s) is(are) found!\r\n"
         "\r\n"
         "You can keep the converted PDB in iMelody format or convert\r\n"
         "it to Midi format.\r\n"
         "\r\n"
         "iMelody files can be sent in MMS and be played by most mobile\r\n"
         "phones,but it takes time to decode internally before playing.\r\n"
         "Midi format melody in MMS are not common as the iMelody format\r\n"
         "and may not be played.\r\n"
         "\r\n"
         "Would you like to convert iMelody format to Midi format?\r\n",
         "iMelodie Format Datei(ein) wird(werden) gefunden!\r\n"
         "\r\n"
         "Die umgewandelte PDB Datei kann als iMelodie Format bleiben oder\r\n"
         "in Midi Format umgewandelt werden.\r\n"
         "\r\n"
         "iMelodie Dateien k\xF6nnen als MMS geschickt und von den meisten\r\n"
         "Mobiltelefonen abgerufen werden; es dauert allerdings einige Zeit,\r\n"
         "bis die Datei vor dem Abspielen dekodiert wurde.\r\n"
         "Midi Format Melodie unter MMS sind nicht g\xE4ngig wie das iMelodie\r\n"
         "Format und k\xF6nnen nicht abgespielt werden.\r\n"
         "\r\n"
         "Soll das  iMelodie Format in ein Midi Format umgewandelt werden?\r\n",
         "Fichier(s) au format iMelody trouv\xE9(s)!\r\n"
         "\r\n"
         "Vous pouvez garder le PDB converti au format iMelody ou le convertir\r\n"
         "au format Midi.\r\n"
         "\r\n"
         "Les fichiers iMelody peuvent \xEAtre envoy\xE9s par MMS et lus sur la\r\n"
         "plupart des t\xE9l\xE9phones mobiles, mais n\xE9"
         "cessitent un d\xE9"
         "codage lent\r\n"
         "avant lecture.\r\n"
         "Le format Midi dans les MMS est moins courant que le format iMelody\r\n"
         "et ne peut pas \xEAtre lu.\r\n"
         "\r\n"
         "Voulez-vous convertir le format iMelody en Midi ?\r\n",
         "Trovati file in formato iMelody!\r\n"
         "\r\n"
         "Poi mantenere il PDB convertito in formato iMelody, o convertirlo\r\n"
         "in formato Midi.\r\n"
         "\r\n"
         "I file iMelody possono essere inviati in formato MMS, e possono essere\r\n"
         "riprodotti dalla maggior parte dei telefoni cellulari, ma \xE8 necessario\r\n"
         "del tempo per decodificarli internamente prima di riprodurli.\r\n"
         "Le melodie del formato Midi negli MMS non sono comuni, come il formato\r\n"
         "iMelody,e potrebbero non essere riprodotti.\r\n"
         "\r\n"
         "Vuoi convertire il formato iMelody in un formato Midi?\r\n",
         "Archivo(s) de formato iMelody fueron encontrados!\r\n"
         "\r\n"
         "Usted puede convertir PDB en formato iMelody o convertirlo en formato\r\n"
         "Midi.\r\n"
         "\r\n"
         "Archivos iMelody pueden ser enviados en MMS y tocados en  tel\xE9"
         "fonos\r\n"
         "m\xF3viles, pero toma tiempo decodificarlos internamente antes de tocarlos.\r\n"
         "El formato Midi melody en MMS no es com\xFAn como el  formato  iMelody y\r\n"
         "puede no ser tocado.\r\n"
         "\r\n"
         "Desea convertir de formato iMelody a formato Midi?\r\n",
     }},
    {kRowIMelodyCaption, {"Hint", "Hinweis", "Astuce", "Suggerimento", "Recomendaci\xF3n"}},
};
// Wraps the sound converter's rows. Get searches them in the order written above, so a base listed
// twice keeps its first texts.
constexpr TextTable kSoundTable{kSoundRows};

// Several literals here and in the sound rows are split where an escaped byte is followed by a
// letter that is also a hex digit. A hex escape runs on over every following hex digit, so "\xE9"
// "ation" written as one literal would read as the single escape 0xE9A, too large for a char,
// instead of the byte 0xE9 followed by "ation".
constexpr TextRow kFrameRows[] = {
    {kFrameRowBmpToPdbGroup,
     {"Frame BMP To PDB", "BMP zu PDB", "Image BMP vers PDB", "Da Frame BMP a PDB", "Cuadro BMP a PDB"}},
    {kFrameRowPdbToBmpGroup,
     {"Frame PDB To BMP", "PDB zu BMP", "Image PDB vers BMP", "Da Frame PDB a BMP", "Cuadro PDB a BMP"}},
    {kFrameRowSaveToGroup,
     {"Save File To", "Datei speichern in", "Sauvegarder Fichier vers", "Salva come", "Guarde Archivo en"}},
    {kFrameRowActionGroup, {"Action", "Aktion", "Action", "Action", "Acci\xF3n"}},
    {kFrameRowBmpFile, {"BMP File", "BMP Datei", "Fichier BMP", "File BMP", "Archivo BMP"}},
    {kFrameRowPdbTitle, {"PDB Title", "PDB Titel", "Titre PDB", "Titolo PDB", "T\xEDtulo PDB"}},
    {kFrameRowAutomaticInstallation,
     {"Automatic installation", "Automatische Installation", "Installation automatique", "Installazione automatica",
      "Instalaci\xF3n Autom\xE1tica"}},
    {kFrameRowThisFile, {"This File", "Diese Datei", "Ce fichier", "Questo file", "Este Archivo"}},
    {kFrameRowPdbFile, {"PDB File", "PDB Datei", "Titre PDB", "File PDB", "Archivo PDB"}},
    {kFrameRowUserLabel, {"User:", "Benutzer", "Utilisateur", "Utente", "Usuario"}},
    {kFrameRowAboutCaption,
     {"&About Kadrix...",
      "\xFC"
      "ber Kadrix",
      "A propos de Kadrix", "Su Kadrix", "Acerca del Kadrix"}},
    {kFrameRowAboutOk, {"OK", "OK", "OK", "OK", "Acepto"}},
    {kFrameRowAboutVersion,
     {"Kadrix Version 1.4", "Kadrix Version 1.4", "Kadrix Version 1.4", "Kadrix Versione 1.4",
      "Kadrix Versi\xF3n 1.4"}},
    {kFrameRowAboutNotice,
     {"Copyright (C) 2004 Nuvex", "Urheberrecht (C) 2004 Nuvex", "Droits d'auteur (C) 2004 Nuvex",
      "Diritti d'autore (C) 2004 Nuvex", "Derechos de autor (C) 2004 Nuvex"}},
    {kFrameRowTitle, {"Kadrix", "Kadrix", "Kadrix", "Kadrix", "Kadrix"}},
    {kFrameRowNoBmpFile,
     {"Bmp file isn't existed!", "Bmp Datei exisitert nicht!", "Fichier bmp inexistant!", "File Bmp non esiste!",
      "El Archivo BMP no existe!"}},
    {kFrameRowSuccess,
     {"Convert successfully!", "Umwandlung erfolgreich!", "Conversion r\xE9ussie!", "Conversione riuscita!",
      "Conversi\xF3n Exitosa!"}},
    {kFrameRowNoPdbFile,
     {"PDB file isn't existed!", "Pdb Datei exisitiert nicht!", "Fichier pdb inexistant!", "File Pdb non esiste!",
      "El Archivo PDB no existe!"}},
    {kFrameRowResultBase, {"OK!", "OK!", "OK!", "OK!", "Acepto!"}},
    {kFrameRowResultBase + 5,
     {"Open file error!",
      "Fehler beim \xD6"
      "ffnen der Datei!",
      "Erreur d'ouverture de fichier!", "Errore apertura file!", "Error al Abrir el Archivo!"}},
    {kFrameRowResultBase + 10,
     {"Create file error!", "Fehlermeldung erzeugen!",
      "Erreur de cr\xE9"
      "ation de fichier!",
      "Errore creazione file!", "Error al Crear el Archivo!"}},
    {kFrameRowResultBase + 15,
     {"File format error!", "Dateiformat Fehler!", "Erreur de format de fichier!", "Errore formato file!",
      "Error en el formato del archivo!"}},
    {kFrameRowResultBase + 20,
     {"Color Depth Error(Only support 16/24 bpp bitmap file)!",
      "Farbtiefen Fehler (es werden nur 16/24 bpp Bitmap Dateien unterst\xFCtzt!",
      "Erreur de Profondeur d'Echantillonage(Seul fichier bitmap 16/24 bpp support\xE9)!",
      "Errore profondit\xE0 colore (supporto solo file 16/24 bpp bitmap)!",
      "Error en la profundidad del color (s\xF3lo soporta archivos bpp 16/24)!"}},
    {kFrameRowResultBase + 25,
     {"Don't support compression bitmap file!", "Kompressionierte Bitmap Datei wird nicht unterst\xFCtzt!",
      "Compression de fichier bitmap non-support\xE9"
      "e!",
      "Non supporta la compressione del file bitmap!", "No soporta archivo de  compresi\xF3n bitmap !"}},
    {kFrameRowResultBase + 30,
     {"Bitmap size is too large!",
      "Bitmap Gr\xF6\xDF"
      "e \xFC"
      "berschritten!",
      "Taille de bitmap trop importante!", "Dimensioni Bitmap troppo grandi!",
      "El tama\xF1o del Bitmap es muy grande!;"}},
    {kFrameRowResultBase + 35,
     {"Bitmap Parameter Error!Please check the width and height of BMP!",
      "Bitmap Parameter Fehler! Bitte H\xF6he und Breite von BMP \xFC"
      "berpr\xFC"
      "fen!",
      "Erreur de Param\xE8tre Bitmap!Veuillez v\xE9rifier largeur et hauteur du BMP!",
      "Errore di parametro Bitmap!Controlla la larghezza e l'altezza di BMP!",
      "Error de par\xE1metros del Bitmap. Por favor verifique Ancho y Alto del BMP!"}},
    {kFrameRowResultBase + 40,
     {"PDB creator error!", "PDB Fehler beim Erzeugen!",
      "Erreur de cr\xE9"
      "ateur PDB!",
      "PDB creator error!", "Error en la Creaci\xF3n del Archivo PDB!"}},
    {kFrameRowResultBase + 45,
     {"PDB type error!", "PDB Eingabe Fehler", "Erreur de type PDB!", "Errore di tipo PDB!",
      "Error en el tipo del Archivo PDB!"}},
    {kFrameRowResultBase + 50,
     {"PDB local ChunkID error!", "PDB lokaler ChunkID Fehler!", "Erreur de ChunkID local PDB!",
      "Errore di PDB locale ChunkID!", "Error PDB local ChunkID!"}},
};
// Wraps the frame rows. The result messages sit at kFrameRowResultBase plus multiples of 5, so
// result k has base kFrameRowResultBase + 5k: k = 3 gives + 15, the file format error row.
constexpr TextTable kFrameTable{kFrameRows};

}  // namespace

// Both accessors return references to namespace-scope constants with static storage. The
// references stay valid for the whole run, need no ownership handling, and cannot be used to
// change the tables.
const TextTable& SoundConverterTexts() { return kSoundTable; }
const TextTable& FrameConverterTexts() { return kFrameTable; }

}  // namespace orvo::converters
