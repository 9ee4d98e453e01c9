// Forms of the headless toolkit. (Grows into the full toolkit: controls,
// menus, modal results.)
#pragma once

#include <string>

namespace orvo::ui {

class Form {
public:
    explicit Form(std::string name) : name_(std::move(name)) {}
    virtual ~Form() = default;
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

}  // namespace orvo::ui
