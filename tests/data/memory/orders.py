"""Order storage: the queries an order service runs against its database."""
import datetime
import logging

from .db import connect, retry

log = logging.getLogger(__name__)

ORDER_COLUMNS = ("id", "customer_id", "status", "total", "created_at")


class OrderStore:
    def __init__(self, dsn, timeout=30):
        self.dsn = dsn
        self.timeout = timeout
        self._conn = None

    @property
    def conn(self):
        if self._conn is None:
            self._conn = connect(self.dsn, timeout=self.timeout)
        return self._conn

    def create_tables(self):
        cur = self.conn.cursor()
        cur.execute("CREATE TABLE IF NOT EXISTS orders (id SERIAL PRIMARY KEY, customer_id INT NOT NULL REFERENCES customers(id), status TEXT, total NUMERIC(12, 2), created_at TIMESTAMP)")
        cur.execute("CREATE INDEX IF NOT EXISTS orders_by_customer ON orders (customer_id, created_at)")
        self.conn.commit()

    @retry(times=3)
    def find(self, order_id):
        cur = self.conn.cursor()
        cur.execute("SELECT o.id, o.customer_id, o.status, o.total, o.created_at FROM orders o WHERE o.id = %s", (order_id,))
        row = cur.fetchone()
        return dict(zip(ORDER_COLUMNS, row)) if row else None

    def recent_for(self, customer_id, days=30):
        since = datetime.datetime.now() - datetime.timedelta(days=days)
        cur = self.conn.cursor()
        cur.execute(
            "SELECT o.id, o.status, o.total FROM orders o JOIN customers c ON c.id = o.customer_id "
            "WHERE c.id = %s AND o.created_at >= %s ORDER BY o.created_at DESC",
            (customer_id, since),
        )
        return [dict(zip(("id", "status", "total"), row)) for row in cur.fetchall()]

    def totals_by_status(self):
        cur = self.conn.cursor()
        cur.execute("SELECT status, COUNT(*), SUM(total) FROM orders GROUP BY status HAVING COUNT(*) > 0")
        return {status: (count, total) for status, count, total in cur.fetchall()}

    def mark_shipped(self, order_ids):
        if not order_ids:
            return 0
        cur = self.conn.cursor()
        cur.execute("UPDATE orders SET status = 'shipped' WHERE id = ANY(%s) AND status = 'paid'", (list(order_ids),))
        cur.execute("INSERT INTO order_events (order_id, kind, at) SELECT id, 'shipped', now() FROM orders WHERE id = ANY(%s)", (list(order_ids),))
        self.conn.commit()
        log.info("shipped %d orders", cur.rowcount)
        return cur.rowcount

    def purge_cancelled(self, before):
        cur = self.conn.cursor()
        cur.execute(
            "WITH gone AS (DELETE FROM orders WHERE status = 'cancelled' AND created_at < %s RETURNING id) "
            "DELETE FROM order_events WHERE order_id IN (SELECT id FROM gone)",
            (before,),
        )
        self.conn.commit()


def summarize(store, customer_ids):
    lines = []
    for customer_id in customer_ids:
        orders = store.recent_for(customer_id)
        total = sum(order["total"] for order in orders if order["status"] != "cancelled")
        lines.append(f"{customer_id}: {len(orders)} orders, {total:.2f} in all")
    return "\n".join(lines)


if __name__ == "__main__":
    store = OrderStore("postgresql://localhost/shop")
    store.create_tables()
    print(summarize(store, [1, 2, 3]))
