/*
 * Implements the window and menu interfaces of the language manager with plain trees in memory, so
 * translation can be tested without a GUI. A test builds a tree with the Add calls or
 * FromTemplate, hands it to the translator, which reaches it through the interface, and reads the
 * texts back with Text, Items or Walk. Parents own their children through unique_ptr, so a
 * reference to a child window or popup stays valid while siblings are added and as long as the
 * tree lives.
 */
#pragma once
// Dialog and menu trees in memory, as a window system would hand them to the language
// manager.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lorvex/i18n/DesignedTexts.h"
#include "lorvex/i18n/TextTargets.h"

namespace i18ntest {

class FakeWindow : public i18n::ITextWindow {
public:
    FakeWindow(int id, std::string text) : m_id(id), m_text(std::move(text)) {}

    // Returns the new child rather than this window, so a chained call goes one level deeper.
    FakeWindow& Add(int id, std::string text) {
        m_children.push_back(std::make_unique<FakeWindow>(id, std::move(text)));
        return *m_children.back();
    }

    int GetTextId() const override { return m_id; }
    void SetText(const std::string& text) override { m_text = text; }
    // Visits direct children only, so a visitor that wants the whole tree has to call it again on
    // each child; Walk recurses by itself.
    void ForEachChild(const std::function<void(ITextWindow&)>& visit) override {
        for (auto& child : m_children) visit(*child);
    }

    const std::string& Text() const { return m_text; }
    // Every window of the tree, this one first.
    void Walk(const std::function<void(const FakeWindow&)>& visit) const {
        visit(*this);
        for (const auto& child : m_children) child->Walk(visit);
    }

private:
    int m_id;
    std::string m_text;
    std::vector<std::unique_ptr<FakeWindow>> m_children;
};

class FakeMenu : public i18n::ITextMenu {
public:
    // popup is set for kPopup items and null for the other kinds. Popups carry the id 0, as they
    // are addressed by position.
    struct Item {
        ItemKind kind = ItemKind::kCommand;
        uint32_t id = 0;
        std::string text;
        std::unique_ptr<FakeMenu> popup;
    };

    // Returns this menu, so chained commands and separators stay on one level.
    FakeMenu& AddCommand(uint32_t id, std::string text) {
        m_items.push_back(Item{ItemKind::kCommand, id, std::move(text), nullptr});
        return *this;
    }
    FakeMenu& AddSeparator() {
        m_items.push_back(Item{ItemKind::kSeparator, 0, "", nullptr});
        return *this;
    }
    // Returns the new popup, so calls chained after it fill the popup and not this menu.
    FakeMenu& AddPopup(std::string text) {
        m_items.push_back(Item{ItemKind::kPopup, 0, std::move(text), std::make_unique<FakeMenu>()});
        return *m_items.back().popup;
    }

    // Copies a designed menu recursively, with texts, order and separators kept. An empty list
    // gives an empty menu.
    static std::unique_ptr<FakeMenu> FromTemplate(
        const std::vector<i18n::MenuTemplateItem>& items) {
        auto menu = std::make_unique<FakeMenu>();
        for (const auto& item : items) {
            if (item.kind == ItemKind::kPopup) {
                menu->m_items.push_back(
                    Item{ItemKind::kPopup, 0, item.text, FromTemplate(item.items)});
            } else {
                menu->m_items.push_back(Item{item.kind, item.command_id, item.text, nullptr});
            }
        }
        return menu;
    }

    size_t GetItemCount() const override { return m_items.size(); }
    // The accessors use at, so a position out of range throws instead of reading past the end.
    ItemKind GetItemKind(size_t position) const override { return m_items.at(position).kind; }
    uint32_t GetCommandId(size_t position) const override { return m_items.at(position).id; }
    void SetItemText(size_t position, const std::string& text) override {
        m_items.at(position).text = text;
    }
    // The position must be that of a popup, since other items hold a null pointer here.
    void VisitPopup(size_t position, const std::function<void(ITextMenu&)>& visit) override {
        visit(*m_items.at(position).popup);
    }

    const std::vector<Item>& Items() const { return m_items; }
    // Texts by language-file key ("32776", "|1|0"), walking the tree.
    void Walk(const std::function<void(const std::string& key, const std::string& text)>& visit,
              const std::string& prefix = "") const {
        for (size_t i = 0; i < m_items.size(); ++i) {
            const Item& item = m_items[i];
            // A separator is not reported but still takes a position: a popup behind one command
            // and one separator has the key "|2".
            if (item.kind == ItemKind::kSeparator) continue;
            // Popup keys grow with depth: popup 0 inside popup 1 gets the prefix "|1" and becomes
            // "|1|0". A command is keyed by its id alone, however deep it sits.
            const std::string key = item.kind == ItemKind::kPopup ? prefix + "|" + std::to_string(i)
                                                                  : std::to_string(item.id);
            visit(key, item.text);
            if (item.popup) item.popup->Walk(visit, key);
        }
    }

private:
    std::vector<Item> m_items;
};

}  // namespace i18ntest
