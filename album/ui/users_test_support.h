// Helpers of the user tests: a user added to the user-data store, with its
// stored password text when one is given, and a scripted answer to the
// password form.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "album/ui/password_dialog.h"
#include "platform/desktop/ui/answerer.h"
#include "platform/desktop/ui/form.h"
#include "platform/standins/userstore/userstore.h"

namespace orvo::album::users_test {

inline std::uint32_t AddUser(const std::string& name, const std::string& password = "") {
    std::uint32_t id = 0;
    EXPECT_EQ(userstore::AddUser(name, &id), 0) << name;
    if (!password.empty()) {
        EXPECT_EQ(userstore::SetPassword(id, password), 0);
    }
    return id;
}

// Answers the password form with a typed text (nullptr: Cancel).
inline std::function<ui::Result(ui::Form&)> Password(const char* typed) {
    return [typed](ui::Form& f) {
        if (!typed) return ui::Result::Cancel;
        dynamic_cast<TfPwform&>(f).Edit1.setText(typed);
        return ui::Result::Ok;
    };
}

}  // namespace orvo::album::users_test
