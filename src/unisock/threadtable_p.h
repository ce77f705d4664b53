#pragma once

#include <QHash>

#include <type_traits>

// A table of one thread's own, for `thread_local` use: it holds its entries on the heap while it
// has any and frees them with the last one, and has no destructor of its own. A thread's own
// variables are destroyed before the objects with static storage, so a table held by value would
// already be gone when such an object, destroyed last, takes its entry out.
template <typename Key, typename Value> class ThreadTable
{
public:
    Value value(const Key &key, const Value &fallback = Value()) const
    {
        return m_entries ? m_entries->value(key, fallback) : fallback;
    }
    bool contains(const Key &key) const { return m_entries && m_entries->contains(key); }
    void insert(const Key &key, const Value &value)
    {
        if (!m_entries)
            m_entries = new QHash<Key, Value>;
        m_entries->insert(key, value);
    }
    void remove(const Key &key)
    {
        if (!m_entries)
            return;
        m_entries->remove(key);
        if (m_entries->isEmpty()) {
            delete m_entries;
            m_entries = nullptr;
        }
    }

private:
    QHash<Key, Value> *m_entries = nullptr;
};

static_assert(std::is_trivially_destructible_v<ThreadTable<int, int>>);
