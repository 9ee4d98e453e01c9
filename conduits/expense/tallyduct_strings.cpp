/*
 * Builds the expense conduit's text table once and hands the same table to every caller. The table
 * starts as a copy of the framework's sync-log texts. Each run of texts is then written at
 * consecutive numbers, so the runs meet end to end: 413–417, 418–441, 442–465, 466–493, 494–501,
 * 502–503, 504–512 and 513–521. A number written later replaces whatever the log table held there.
 */
#include "conduits/expense/tallyduct_strings.h"

#include <initializer_list>

#include "conduits/framework/log_texts.h"

namespace orvo::conduits::expense {

const mfc::StringTable& TallyductStrings() {
    // A function-local static is built on the first call only, and C++ makes that initialisation
    // thread-safe; every later call returns a reference to the same table.
    static const mfc::StringTable table = [] {
        mfc::StringTable t = SyncLogStrings();
        auto put = [&t](int first, std::initializer_list<const char*> texts) {
            // `first` advances once per text, so put(413, five texts) fills 413 through 417.
            for (const char* s : texts) t[first++] = s;
        };
        put(413, {"Trips", "Currency", "Trip", "Expenses", "End"});
        put(418, {"Australia", "Austria", "Belgium",    "Brazil",      "Canada",         "Denmark",
                  "Finland",   "France",  "Germany",    "Hong Kong",   "Iceland",        "Ireland",
                  "Italy",     "Japan",   "Luxembourg", "Mexico",      "Netherlands",    "New Zealand",
                  "Norway",    "Spain",   "Sweden",     "Switzerland", "United Kingdom", "United States"});
        // This run has 24 entries, like the run at 418, so entry i of each list sits at 418+i and
        // 442+i.
        put(442, {"$",  "S",    "BF", "RS", "$", "kr", "Mk", "F",   "DM", "$",   "kr",   "IR\xA3",
                  "L.", "\xA5", "F",  "$",  "F", "S",  "kr", "Pts", "kr", "SFr", "\xA3", "$"});
        // The 28 type texts run from 466 to 493; the payment run that follows starts at 494, right
        // after the last type.
        put(kFirstTypeText,
            {"Airfare", "Breakfast", "Bus",     "Business Meals", "Car Rental",  "Dinner",  "Entertainment",
             "Fax",     "Gas",       "Gifts",   "Hotel",          "Incidentals", "Laundry", "Limo",
             "Lodging", "Lunch",     "Mileage", "Other",          "Parking",     "Postage", "Snack",
             "Subway",  "Supplies",  "Taxi",    "Telephone",      "Tips",        "Tolls",   "Train"});
        put(494, {"American Express", "Cash", "Check", "Credit Card", "MasterCard", "Prepaid", "VISA", "Unfiled"});
        put(502, {"EU", "\x80"});
        put(504,
            {"India", "Indonesia", "Korea", "Malaysia", "P.R.C.", "Philippines", "Singapore", "Thailand", "Taiwan"});
        put(513, {"Rs", "Rp", "KRW", "RM", "RMB", "P", "$", "BHT", "NT$"});
        return t;
    }();
    return table;
}

}  // namespace orvo::conduits::expense
