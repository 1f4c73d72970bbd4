# frozen_string_literal: true

require "csv"
require "json"
require_relative "store"

module Reports
  class Error < StandardError; end

  # Monthly sales, as CSV or as a mail body.
  class MonthlySales
    HEADER = %w[sku title sold revenue].freeze

    attr_reader :month, :rows

    def initialize(store, month:, currency: "EUR")
      @store = store
      @month = month
      @currency = currency
      @rows = []
    end

    def load
      @rows = @store.sales_in(month).map do |sale|
        { sku: sale.sku, title: sale.title, sold: sale.quantity, revenue: sale.quantity * sale.price }
      end
      raise Error, "no sales in #{month}" if @rows.empty?

      self
    end

    def to_csv
      CSV.generate do |csv|
        csv << HEADER
        rows.each { |row| csv << row.values_at(:sku, :title, :sold, :revenue) }
      end
    end

    def total
      rows.sum { |row| row[:revenue] }
    end

    def best(count = 3)
      rows.max_by(count) { |row| row[:revenue] }
    end

    def mail_body
      <<~MAIL
        Sales for #{month}

        #{rows.size} products sold, #{format("%.2f", total)} #{@currency} in all.
        Best: #{best.map { |row| row[:title] }.join(", ")}

        -- the shop
      MAIL
    end

    def to_json(*args)
      { month: month, total: total, rows: rows }.to_json(*args)
    end
  end

  def self.run(store, months)
    months.each_with_object({}) do |month, out|
      report = MonthlySales.new(store, month: month).load
      out[month] = report.total
    rescue Error => e
      warn "skipped #{month}: #{e.message}"
    end
  end
end

if $PROGRAM_NAME == __FILE__
  store = Store.connect(ENV.fetch("DATABASE_URL", "postgres://localhost/shop"))
  totals = Reports.run(store, %w[2026-01 2026-02 2026-03])
  totals.each { |month, total| puts "#{month}: #{total}" }
  puts <<-NOTE
    #{totals.size} months read
  NOTE
end
