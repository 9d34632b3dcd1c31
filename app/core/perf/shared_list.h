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
#include <atomic>
#include <compare>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <utility>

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

    // The nodes of one list and of its copies: each list reads the first size() of them.
    // Nodes before `used` are never changed while the buffer is shared, so a list whose end
    // is the buffer's end appends in place even while copies share the buffer (a new message
    // at the end of a long chat copies nothing); any other change of a shared list copies the
    // pointers into a buffer of its own first.
    struct Buffer
    {
        explicit Buffer(qsizetype n) : capacity(n), nodes(new Node[size_t(n)]) {}
        std::atomic<qsizetype> used{0};
        const qsizetype capacity;
        const std::unique_ptr<Node[]> nodes;
    };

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
        explicit const_iterator(const Node *it) : _it(it) {}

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
        const Node *_it = nullptr;
    };
    using iterator = const_iterator;

    SharedList() = default;
    SharedList(const SharedList &) = default;
    SharedList &operator=(const SharedList &) = default;
    SharedList(SharedList &&other) noexcept
        : _buffer(std::move(other._buffer)), _size(std::exchange(other._size, 0)),
          _ordered(std::exchange(other._ordered, SharedListOrder<T>::kept))
    {
    }
    SharedList &operator=(SharedList &&other) noexcept
    {
        if (this != &other) {
            _buffer = std::move(other._buffer);
            _size = std::exchange(other._size, 0);
            _ordered = std::exchange(other._ordered, SharedListOrder<T>::kept);
        }
        return *this;
    }
    // Each record is moved to a node of its own.
    SharedList(QList<T> records)
    {
        _own(records.size());
        for (T &record : records) {
            _buffer->nodes[size_t(_size++)] = std::make_shared<T>(std::move(record));
        }
        _buffer->used.store(_size, std::memory_order_relaxed);
        _readOrder();
    }
    SharedList(std::initializer_list<T> records)
    {
        _own(qsizetype(records.size()));
        for (const T &record : records) {
            _buffer->nodes[size_t(_size++)] = std::make_shared<T>(record);
        }
        _buffer->used.store(_size, std::memory_order_relaxed);
        _readOrder();
    }

    qsizetype size() const { return _size; }
    qsizetype count() const { return _size; }
    bool isEmpty() const { return _size == 0; }
    bool empty() const { return _size == 0; }

    const T &at(qsizetype i) const { return *_node(i); }
    const T &operator[](qsizetype i) const { return *_node(i); }
    const T &first() const { return *_node(0); }
    const T &last() const { return *_node(_size - 1); }
    const T &constFirst() const { return first(); }
    const T &constLast() const { return last(); }
    const T &front() const { return first(); }
    const T &back() const { return last(); }

    const_iterator begin() const { return const_iterator(_nodes()); }
    const_iterator end() const { return const_iterator(_nodes() + _size); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }

    // Whether the two lists are the same list (copies of each other, neither changed since).
    bool isSharedWith(const SharedList &other) const
    {
        return _buffer == other._buffer && _size == other._size;
    }
    // True when the other list's records are known, without reading them, to be the very
    // first records of this one: this list is the other with records appended in place.
    // False when they are not, or when that is not known (compare with sharesRecord).
    bool knownToStartWith(const SharedList &other) const
    {
        return other._size <= _size && (other._size == 0 || _buffer == other._buffer);
    }
    // Whether no other list holds this one's nodes.
    bool isDetached() const { return !_buffer || _buffer.use_count() == 1; }
    // Whether the record at i is the very record at j of the other list (not only equal).
    bool sharesRecord(qsizetype i, const SharedList &other, qsizetype j) const
    {
        return _node(i) == other._node(j);
    }

    // Whether the records are known to be in ascending order of their key, equal keys
    // allowed (SharedListOrder); false when they are not, or when a change left it unknown.
    bool isOrdered() const { return _ordered; }

    // The record at i, held: an unchanged record is the same pointer in every list that
    // shares it, and a record that is held is copied before it is changed (edit).
    SharedRecord<T> recordAt(qsizetype i) const
    {
        return SharedRecord<T>(std::shared_ptr<const T>(_node(i)));
    }

    void reserve(qsizetype n) { _makeOwn(std::max(n, _size)); }
    void clear()
    {
        _buffer.reset();
        _size = 0;
        _ordered = SharedListOrder<T>::kept;
    }
    void append(T record) { _append(std::make_shared<T>(std::move(record))); }
    void prepend(T record) { insert(0, std::move(record)); }
    void insert(qsizetype i, T record)
    {
        if (i == _size) {
            append(std::move(record));
            return;
        }
        _makeOwn(_size + 1);
        Node *nodes = _buffer->nodes.get();
        std::move_backward(nodes + i, nodes + _size, nodes + _size + 1);
        nodes[i] = std::make_shared<T>(std::move(record));
        _setSize(_size + 1);
        _keepOrderAround(i);
    }
    void replace(qsizetype i, T record)
    {
        _makeOwn(_size);
        _buffer->nodes[size_t(i)] = std::make_shared<T>(std::move(record));
        _keepOrderAround(i);
    }
    void removeAt(qsizetype i)
    {
        _makeOwn(_size);
        Node *nodes = _buffer->nodes.get();
        std::move(nodes + i + 1, nodes + _size, nodes + i);
        nodes[_size - 1].reset();
        _setSize(_size - 1);
    }
    void move(qsizetype from, qsizetype to)
    {
        if (from == to) {
            return;
        }
        _makeOwn(_size);
        Node *nodes = _buffer->nodes.get();
        if (from < to) {
            std::rotate(nodes + from, nodes + from + 1, nodes + to + 1);
        } else {
            std::rotate(nodes + to, nodes + from, nodes + from + 1);
        }
        _keepOrderAround(to);
    }
    // The record at i of the other list, shared, not copied.
    void appendFrom(const SharedList &other, qsizetype i) { _append(other._node(i)); }
    void replaceFrom(qsizetype at, const SharedList &other, qsizetype i)
    {
        Node node = other._node(i);
        _makeOwn(_size);
        _buffer->nodes[size_t(at)] = std::move(node);
        _keepOrderAround(at);
    }

    // The record at i, to be changed in place: copied first when another list holds it.
    // The order is no longer known after it.
    T &edit(qsizetype i)
    {
        _makeOwn(_size);
        Node &node = _buffer->nodes[size_t(i)];
        if (node.use_count() != 1) {
            node = std::make_shared<T>(std::as_const(*node));
        }
        _ordered = false;
        return *node;
    }

    // Orders the records, keeping the order of equal ones; the records are not copied.
    template <class Less> void stableSort(Less less)
    {
        if (_size < 2) {
            return;
        }
        _makeOwn(_size);
        Node *nodes = _buffer->nodes.get();
        std::stable_sort(nodes, nodes + _size,
                         [&less](const Node &a, const Node &b) { return less(*a, *b); });
        _readOrder();
    }

    QList<T> toList() const
    {
        QList<T> out;
        out.reserve(_size);
        for (const T &record : *this) {
            out.append(record);
        }
        return out;
    }

private:
    const Node *_nodes() const { return _buffer ? _buffer->nodes.get() : nullptr; }
    const Node &_node(qsizetype i) const
    {
        Q_ASSERT(i >= 0 && i < _size);
        return _buffer->nodes[size_t(i)];
    }
    // A new buffer of this list's own for at least n nodes (empty).
    void _own(qsizetype n)
    {
        _buffer = std::make_shared<Buffer>(std::max<qsizetype>(n, 1));
        _size = 0;
    }
    void _setSize(qsizetype n)
    {
        _size = n;
        _buffer->used.store(n, std::memory_order_relaxed);
    }
    // Makes the buffer this list's alone, ending at its size, with room for n nodes.
    void _makeOwn(qsizetype n)
    {
        if (_buffer && _buffer.use_count() == 1) {
            Node *nodes = _buffer->nodes.get();
            // Nodes a longer copy appended before it went away.
            const qsizetype used = _buffer->used.load(std::memory_order_relaxed);
            for (qsizetype i = _size; i < used; ++i) {
                nodes[i].reset();
            }
            _buffer->used.store(_size, std::memory_order_relaxed);
            if (_buffer->capacity >= n) {
                return;
            }
            std::shared_ptr<Buffer> grown = std::make_shared<Buffer>(_grownCapacity(n));
            std::move(nodes, nodes + _size, grown->nodes.get());
            grown->used.store(_size, std::memory_order_relaxed);
            _buffer = std::move(grown);
            return;
        }
        // A list that grows gets room for the changes that follow.
        std::shared_ptr<Buffer> own =
            std::make_shared<Buffer>(n > _size ? _grownCapacity(n) : std::max<qsizetype>(n, 1));
        std::copy(_nodes(), _nodes() + _size, own->nodes.get());
        own->used.store(_size, std::memory_order_relaxed);
        _buffer = std::move(own);
    }
    static qsizetype _grownCapacity(qsizetype n) { return n + n / 2 + 16; }
    void _append(Node node)
    {
        // At the end of a shared buffer with room left: claim the next node, unless a copy
        // of this list appended there first.
        if (_buffer && _buffer.use_count() != 1 && _size < _buffer->capacity) {
            qsizetype expected = _size;
            if (_buffer->used.compare_exchange_strong(expected, _size + 1,
                                                      std::memory_order_acq_rel)) {
                _buffer->nodes[size_t(_size)] = std::move(node);
                ++_size;
                _keepOrderAround(_size - 1);
                return;
            }
        }
        _makeOwn(_size + 1);
        _buffer->nodes[size_t(_size)] = std::move(node);
        _setSize(_size + 1);
        _keepOrderAround(_size - 1);
    }

    // Reads the whole list (after a change of many records).
    void _readOrder()
    {
        if constexpr (SharedListOrder<T>::kept) {
            _ordered = std::is_sorted(begin(), end(), [](const T &a, const T &b) {
                return SharedListOrder<T>::key(a) < SharedListOrder<T>::key(b);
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
            const auto key = SharedListOrder<T>::key(at(i));
            _ordered = (i == 0 || !(key < SharedListOrder<T>::key(at(i - 1)))) &&
                       (i + 1 == _size || !(SharedListOrder<T>::key(at(i + 1)) < key));
        }
    }

    std::shared_ptr<Buffer> _buffer;
    qsizetype _size = 0;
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
