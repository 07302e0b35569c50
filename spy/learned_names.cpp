/*
 * Two tables indexed by id, always grown to the same size, hold the texts and which ids are taken;
 * a separate set answers whether a text was registered at all.
 */
#include "learned_names.h"

namespace orvane::spy {

bool LearnedNames::Learn(NameId id, std::string_view text) {
    if (id == 0) {
        return false;
    }
    // Runs before the check for a known id, so a second text for that id still counts as
    // registered.
    registered_.emplace(text);
    if (Knows(id)) {
        return false;
    }
    if (id >= texts_.size()) {
        texts_.resize(size_t{id} + 1);
        known_.resize(size_t{id} + 1);
    }
    texts_[id] = text;
    known_[id] = true;
    return true;
}

std::string_view LearnedNames::Text(NameId id) const {
    return id < texts_.size() ? std::string_view(texts_[id]) : std::string_view();
}

bool LearnedNames::Registered(std::string_view text) const {
    return registered_.contains(std::string(text));
}

bool LearnedNames::Knows(NameId id) const {
    return id < known_.size() && known_[id];
}

}  // namespace orvane::spy
