-- The shop's schema: customers, products, orders and what reports read.
CREATE TABLE customers (
    id          SERIAL PRIMARY KEY,
    email       TEXT NOT NULL UNIQUE,
    name        TEXT NOT NULL,
    created_at  TIMESTAMP NOT NULL DEFAULT now()
);

CREATE TABLE products (
    id          SERIAL PRIMARY KEY,
    sku         TEXT NOT NULL UNIQUE,
    title       TEXT NOT NULL,
    price       NUMERIC(12, 2) NOT NULL CHECK (price >= 0),
    stock       INT NOT NULL DEFAULT 0
);

CREATE TABLE orders (
    id          SERIAL PRIMARY KEY,
    customer_id INT NOT NULL REFERENCES customers (id),
    status      TEXT NOT NULL DEFAULT 'new',
    total       NUMERIC(12, 2),
    created_at  TIMESTAMP NOT NULL DEFAULT now()
);

CREATE TABLE order_lines (
    order_id    INT NOT NULL REFERENCES orders (id) ON DELETE CASCADE,
    product_id  INT NOT NULL REFERENCES products (id),
    quantity    INT NOT NULL CHECK (quantity > 0),
    price       NUMERIC(12, 2) NOT NULL,
    PRIMARY KEY (order_id, product_id)
);

CREATE INDEX orders_by_customer ON orders (customer_id, created_at);

CREATE VIEW order_totals AS
SELECT o.id, o.customer_id, SUM(l.quantity * l.price) AS total
FROM orders o
JOIN order_lines l ON l.order_id = o.id
GROUP BY o.id, o.customer_id;

CREATE VIEW best_customers AS
WITH spent AS (
    SELECT customer_id, SUM(total) AS amount
    FROM order_totals
    GROUP BY customer_id
)
SELECT c.id, c.name, s.amount
FROM customers c
JOIN spent s ON s.customer_id = c.id
WHERE s.amount > 1000
ORDER BY s.amount DESC;

CREATE FUNCTION restock(p_sku TEXT, p_count INT) RETURNS INT AS $body$
BEGIN
    UPDATE products SET stock = stock + p_count WHERE sku = p_sku;
    RETURN p_count;
END;
$body$ LANGUAGE plpgsql;

INSERT INTO customers (email, name) VALUES
    ('ada@example.com', 'Ada'),
    ('grace@example.com', 'Grace'),
    ('linus@example.com', 'Linus');

UPDATE orders SET status = 'paid'
WHERE id IN (SELECT order_id FROM order_lines GROUP BY order_id HAVING SUM(quantity) > 0)
  AND status = 'new';

SELECT p.sku, p.title, COALESCE(SUM(l.quantity), 0) AS sold
FROM products p
LEFT JOIN order_lines l ON l.product_id = p.id
LEFT JOIN orders o ON o.id = l.order_id AND o.status IN ('paid', 'shipped')
GROUP BY p.sku, p.title
ORDER BY sold DESC
LIMIT 20;

DELETE FROM orders WHERE status = 'cancelled' AND created_at < now() - INTERVAL '1 year';
