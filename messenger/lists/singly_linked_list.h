// A generic singly linked list of owned nodes, appended at the tail and taken from the head.
#ifndef ORVANE_MESSENGER_LISTS_SINGLY_LINKED_LIST_H
#define ORVANE_MESSENGER_LISTS_SINGLY_LINKED_LIST_H

namespace zm {

// A node of a SinglyLinkedList; derived nodes carry the payload.
struct ListNode {
    ListNode* next = nullptr;
    virtual ~ListNode() = default;
};

// Owns its nodes: destroying the list deletes every node still in it, as a Node. Node is the
// derived node type the list holds.
//
// The list and its nodes have a virtual destructor as their only virtual operation, so that a
// list or node type derived further is destroyed whole through a pointer to its base. The list
// itself needs neither: it deletes its nodes as Node, and each list is destroyed as its own
// type.
template <class Node>
class SinglyLinkedList {
  public:
    SinglyLinkedList() = default;
    SinglyLinkedList(const SinglyLinkedList&) = delete;
    SinglyLinkedList& operator=(const SinglyLinkedList&) = delete;
    virtual ~SinglyLinkedList() { Clear(); }

    bool Empty() const { return head_ == nullptr; }
    Node* Head() const { return static_cast<Node*>(head_); }
    static Node* Next(const Node* node) { return static_cast<Node*>(node->next); }

    void PushBack(Node* node) { InsertAfter(static_cast<Node*>(tail_), node); }

    // Links node behind after; a null after makes node the head. Cannot fail.
    void InsertAfter(Node* after, Node* node) {
        ListNode** link = after == nullptr ? &head_ : &after->next;
        node->next = *link;
        *link = node;
        if (node->next == nullptr) {
            tail_ = node;
        }
    }

    // Unlinks and returns the head, or null when the list is empty; the caller owns it.
    Node* PopFront() {
        ListNode* node = head_;
        if (node != nullptr) {
            head_ = node->next;
            if (head_ == nullptr) {
                tail_ = nullptr;
            }
            node->next = nullptr;
        }
        return static_cast<Node*>(node);
    }

    void Clear() {
        while (Node* node = PopFront()) {
            delete node;
        }
    }

  private:
    ListNode* head_ = nullptr;
    ListNode* tail_ = nullptr;
};

}  // namespace zm

#endif
