#pragma once

// Lists of records that copy cheaply: a chat's messages and the chat list are held by the
// store and, unchanged, by every screen that shows them.
//
// SharedList<T> reads like a const QList<T> (at, first, last, size, iteration, algorithms
// over const iterators), but holds each record through a shared pointer. Copying the list
// shares it; changing a copy copies the pointers, not the records, and a record that is
// changed (edit) is copied alone, only when another list still holds it. So a holder of an
// older copy keeps seeing exactly what it saw.
//
// SharedRecord<T> is one record held by many others (the sender of thousands of messages):
// copying it copies a pointer; it reads like a pointer to a const record and is never null.

#include <QList>
#include <QThreadPool>
#include <algorithm>
#include <compare>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>

// The key a list of records keeps its order by, for records that have one (a message's id):
// a list knows whether its records are in ascending key order, so that the search for a
// place or for the last record need not read them all. Records without one give none.
template <class T> struct SharedListOrder
{
    static constexpr bool kept = false;
};

template <class T> class SharedRecord
{
public:
    SharedRecord() : _p(empty()) {}
    SharedRecord(T value) : _p(std::make_shared<const T>(std::move(value))) {}
    explicit SharedRecord(std::shared_ptr<const T> p) : _p(p ? std::move(p) : empty()) {}

    const T *operator->() const { return _p.get(); }
    const T &operator*() const { return *_p; }
    const T &get() const { return *_p; }
    operator const T &() const { return *_p; }
    const std::shared_ptr<const T> &pointer() const { return _p; }
    bool isSharedWith(const SharedRecord &other) const { return _p == other._p; }

private:
    static const std::shared_ptr<const T> &empty()
    {
        static const std::shared_ptr<const T> none = std::make_shared<const T>();
        return none;
    }

    std::shared_ptr<const T> _p;
};

template <class T> class SharedList
{
    using Node = std::shared_ptr<T>;
    using Nodes = QList<Node>;

public:
    using value_type = T;
    using size_type = qsizetype;
    using difference_type = qsizetype;
    using reference = const T &;
    using const_reference = const T &;

    class const_iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = qsizetype;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;
        explicit const_iterator(typename Nodes::const_iterator it) : _it(it) {}

        reference operator*() const { return **_it; }
        pointer operator->() const { return _it->get(); }
        reference operator[](difference_type n) const { return *_it[n]; }

        const_iterator &operator++()
        {
            ++_it;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++_it;
            return before;
        }
        const_iterator &operator--()
        {
            --_it;
            return *this;
        }
        const_iterator operator--(int)
        {
            const_iterator before = *this;
            --_it;
            return before;
        }
        const_iterator &operator+=(difference_type n)
        {
            _it += n;
            return *this;
        }
        const_iterator &operator-=(difference_type n)
        {
            _it -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b)
        {
            return a._it - b._it;
        }
        friend bool operator==(const const_iterator &a, const const_iterator &b)
        {
            return a._it == b._it;
        }
        friend std::strong_ordering operator<=>(const const_iterator &a, const const_iterator &b)
        {
            return (a._it - b._it) <=> 0;
        }

    private:
        typename Nodes::const_iterator _it{};
    };
    using iterator = const_iterator;

    SharedList() = default;
    // Each record is moved to a node of its own.
    SharedList(QList<T> records)
    {
        _nodes.reserve(records.size());
        for (T &record : records) {
            _nodes.append(std::make_shared<T>(std::move(record)));
        }
        _readOrder();
    }
    SharedList(std::initializer_list<T> records)
    {
        _nodes.reserve(qsizetype(records.size()));
        for (const T &record : records) {
            _nodes.append(std::make_shared<T>(record));
        }
        _readOrder();
    }

    qsizetype size() const { return _nodes.size(); }
    qsizetype count() const { return _nodes.size(); }
    bool isEmpty() const { return _nodes.isEmpty(); }
    bool empty() const { return _nodes.isEmpty(); }

    const T &at(qsizetype i) const { return *_nodes.at(i); }
    const T &operator[](qsizetype i) const { return *_nodes.at(i); }
    const T &first() const { return *_nodes.first(); }
    const T &last() const { return *_nodes.last(); }
    const T &constFirst() const { return *_nodes.constFirst(); }
    const T &constLast() const { return *_nodes.constLast(); }
    const T &front() const { return first(); }
    const T &back() const { return last(); }

    const_iterator begin() const { return const_iterator(_nodes.cbegin()); }
    const_iterator end() const { return const_iterator(_nodes.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    bool isSharedWith(const SharedList &other) const { return _nodes.isSharedWith(other._nodes); }
    bool isDetached() const { return _nodes.isDetached(); }
    // Whether the record at i is the very record at j of the other list (not only equal).
    bool sharesRecord(qsizetype i, const SharedList &other, qsizetype j) const
    {
        return _nodes.at(i) == other._nodes.at(j);
    }

    // Whether the records are known to be in ascending order of their key, equal keys
    // allowed (SharedListOrder); false when they are not, or when a change left it unknown.
    bool isOrdered() const { return _ordered; }

    // The record at i, held: an unchanged record is the same pointer in every list that
    // shares it, and a record that is held is copied before it is changed (edit).
    SharedRecord<T> recordAt(qsizetype i) const
    {
        return SharedRecord<T>(std::shared_ptr<const T>(_nodes.at(i)));
    }

    void reserve(qsizetype n) { _nodes.reserve(n); }
    void clear()
    {
        _nodes.clear();
        _ordered = SharedListOrder<T>::kept;
    }
    void append(T record) { insert(_nodes.size(), std::move(record)); }
    void prepend(T record) { insert(0, std::move(record)); }
    void insert(qsizetype i, T record)
    {
        _nodes.insert(i, std::make_shared<T>(std::move(record)));
        _keepOrderAround(i);
    }
    void replace(qsizetype i, T record)
    {
        _nodes[i] = std::make_shared<T>(std::move(record));
        _keepOrderAround(i);
    }
    void removeAt(qsizetype i) { _nodes.removeAt(i); }
    void move(qsizetype from, qsizetype to)
    {
        _nodes.move(from, to);
        _keepOrderAround(to);
    }
    // The record at i of the other list, shared, not copied.
    void appendFrom(const SharedList &other, qsizetype i)
    {
        _nodes.append(other._nodes.at(i));
        _keepOrderAround(_nodes.size() - 1);
    }
    void replaceFrom(qsizetype at, const SharedList &other, qsizetype i)
    {
        _nodes[at] = other._nodes.at(i);
        _keepOrderAround(at);
    }

    // The record at i, to be changed in place: copied first when another list holds it.
    // The order is no longer known after it.
    T &edit(qsizetype i)
    {
        Node &node = _nodes[i];
        if (node.use_count() != 1) {
            node = std::make_shared<T>(std::as_const(*node));
        }
        _ordered = false;
        return *node;
    }

    // Orders the records, keeping the order of equal ones; the records are not copied.
    template <class Less> void stableSort(Less less)
    {
        std::stable_sort(_nodes.begin(), _nodes.end(),
                         [&less](const Node &a, const Node &b) { return less(*a, *b); });
        _readOrder();
    }

    QList<T> toList() const
    {
        QList<T> out;
        out.reserve(_nodes.size());
        for (const Node &node : _nodes) {
            out.append(*node);
        }
        return out;
    }

private:
    // Reads the whole list (after a change of many records).
    void _readOrder()
    {
        if constexpr (SharedListOrder<T>::kept) {
            _ordered =
                std::is_sorted(_nodes.cbegin(), _nodes.cend(), [](const Node &a, const Node &b) {
                    return SharedListOrder<T>::key(*a) < SharedListOrder<T>::key(*b);
                });
        }
    }
    // The record at i is new there: the order holds when it holds with its neighbours.
    void _keepOrderAround(qsizetype i)
    {
        if constexpr (SharedListOrder<T>::kept) {
            if (!_ordered) {
                return;
            }
            const auto key = SharedListOrder<T>::key(*_nodes.at(i));
            _ordered =
                (i == 0 || !(key < SharedListOrder<T>::key(*_nodes.at(i - 1)))) &&
                (i + 1 == _nodes.size() || !(SharedListOrder<T>::key(*_nodes.at(i + 1)) < key));
        }
    }

    Nodes _nodes;
    bool _ordered = SharedListOrder<T>::kept;
};

// The list's last holder lets it go on a worker thread: ten thousand records freed in the
// middle of a frame are visible.
template <class T> void releaseInBackground(SharedList<T> list)
{
    if (list.size() < 256 || !list.isDetached()) {
        return;
    }
    QThreadPool::globalInstance()->start([list = std::move(list)]() mutable { list = {}; });
}
