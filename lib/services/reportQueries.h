#pragma once

#include "models/dayReportColumns.h"

// The statements behind the history and reports screens, word for word as SQLite runs them.
// Free of Qt, so the benchmarks run the very same texts through SQLite's C API.
namespace report_sql {

// The day report: the columns a ticket's row reads (not every column of both tables; those of
// day_report::columns), then a condition on order_mstr.om_booked_date.
#define COUNTER_DAY_REPORT_JOIN                                                                    \
    " FROM ticket_mstr INNER JOIN order_mstr ON ticket_mstr.tm_om_order_no = "                     \
    "order_mstr.om_order_no WHERE "
inline constexpr auto dayReportText = day_report::join(
    day_report::text("SELECT "), day_report::selectList, day_report::text(COUNTER_DAY_REPORT_JOIN));
inline constexpr const char *dayReport = dayReportText.c_str();
inline constexpr const char *bookedBetween = "order_mstr.om_booked_date BETWEEN ? AND ?";

// The day report read a page at a time, in the order the statement above gives its rows through
// the store's indexes (the day booked, then the order's row number, then the ticket's), so the
// pages together are its rows in its order. A page holds the next ?5 tickets after the key (?2
// day, ?3 order, ?4 ticket) up to the range's last day ?1; each row ends with its own key. The
// order's part of the key starts the index's range, the ticket's drops the order's tickets
// already read.
inline constexpr auto dayReportPageText = day_report::join(
    day_report::text("SELECT "), day_report::selectList,
    day_report::text(", om_booked_date, om_id, tm_id" COUNTER_DAY_REPORT_JOIN
                     "order_mstr.om_booked_date <= ?1 AND (order_mstr.om_booked_date, om_id) >= "
                     "(?2, ?3) AND (order_mstr.om_booked_date, om_id, tm_id) > (?2, ?3, ?4) "
                     "ORDER BY order_mstr.om_booked_date, om_id, tm_id LIMIT ?5"));
inline constexpr const char *dayReportPage = dayReportPageText.c_str();
// The tickets of each day that has any, in day order, for the days from ?1 to before ?2 or
// up to ?2: a range is counted a day at a time.
#define COUNTER_DAY_REPORT_DAYS "SELECT order_mstr.om_booked_date, count(*)" COUNTER_DAY_REPORT_JOIN
#define COUNTER_DAY_REPORT_BY_DAY                                                                  \
    " GROUP BY order_mstr.om_booked_date ORDER BY order_mstr.om_booked_date"
inline constexpr const char *dayReportDaysBefore = COUNTER_DAY_REPORT_DAYS
    "order_mstr.om_booked_date >= ? AND order_mstr.om_booked_date < ?" COUNTER_DAY_REPORT_BY_DAY;
inline constexpr const char *dayReportDaysUpTo = COUNTER_DAY_REPORT_DAYS
    "order_mstr.om_booked_date >= ? AND order_mstr.om_booked_date <= ?" COUNTER_DAY_REPORT_BY_DAY;
#undef COUNTER_DAY_REPORT_BY_DAY
#undef COUNTER_DAY_REPORT_DAYS
// The key of the ticket ?2 places into the tickets of day ?1.
inline constexpr const char *dayReportKeyAt
    = "SELECT om_id, tm_id" COUNTER_DAY_REPORT_JOIN
      "order_mstr.om_booked_date = ?1 ORDER BY om_id, tm_id LIMIT 1 OFFSET ?2";
#undef COUNTER_DAY_REPORT_JOIN

// The cash summary of one operator (user, start, end, status): tickets per nationality and kind
// of monument, then the totals per nationality.
inline constexpr const char *cashKinds
    = "SELECT om_nationality, om_mnmt_type, SUM( CASE WHEN om_mnmt_type IN ('MONUMENT', "
      "'MAUSOLEUM') THEN "
      "(om_adult_count + om_child_count) WHEN om_mnmt_type = 'COMBO' THEN (om_adult_count + "
      "om_child_count) WHEN "
      "om_mnmt_type = 'MUSEUM' THEN (om_adult_count + om_child_count) ELSE 0 END ) AS type_count "
      "FROM order_mstr "
      "WHERE om_userid = ? AND om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY "
      "om_nationality, "
      "om_mnmt_type;";
inline constexpr const char *cashTotals
    = "SELECT SUM(om_adult_count), SUM(om_child_count), SUM(om_zor_amt), SUM(om_msm_fee), "
      "SUM(om_ac_fee), "
      "SUM(om_lda_fee), SUM(om_amount), om_nationality FROM order_mstr WHERE om_userid = ? AND "
      "om_booked_date "
      "BETWEEN ? AND ? AND om_status = ? GROUP BY om_nationality";

#define COUNTER_REPORT_TOTALS                                                                      \
    "COUNT(*) as totalTicketsCount, SUM(om_adult_count), SUM(om_child_count), SUM(om_zor_amt), "   \
    "SUM(om_ac_fee), "                                                                             \
    "SUM(om_msm_fee), SUM(om_lda_fee), SUM(om_spl_fee), SUM(om_amount)"
// The totals of one operator (user, start, end, status) and of every counter (start, end, status).
inline constexpr const char *userReport
    = "SELECT om_userid, " COUNTER_REPORT_TOTALS
      " FROM order_mstr WHERE om_userid = ? AND om_booked_date BETWEEN ? "
      "AND ? AND om_status = ? GROUP BY om_userid";
inline constexpr const char *counterReport
    = "SELECT om_counter_name, " COUNTER_REPORT_TOTALS
      " FROM order_mstr WHERE om_booked_date BETWEEN ? AND ? AND "
      "om_status = ? GROUP BY om_counter_name";
#undef COUNTER_REPORT_TOTALS

// Orders sent and not sent per counter (start, end, status).
inline constexpr const char *syncReport
    = "SELECT COALESCE(om_counter_name, 'Unknown') AS counterName, COUNT(*) AS totalTicketsCount, "
      "SUM(CASE WHEN "
      "om_sync_status = 'True' AND sm_sync_status = 'Success' THEN 1 ELSE 0 END) AS syncTickets, "
      "SUM(CASE WHEN "
      "(om_sync_status IS NULL OR om_sync_status = '' OR om_sync_status = 'True') AND "
      "(sm_sync_status IS NULL OR "
      "sm_sync_status = 'Fail') THEN 1 ELSE 0 END) AS unsyncTickets, CASE WHEN COUNT(*) > 0 THEN "
      "(SUM(CASE WHEN "
      "om_sync_status = 'True' AND sm_sync_status = 'Success' THEN 1 ELSE 0 END) * 100.0 / "
      "COUNT(*)) ELSE 0 END AS "
      "percentage FROM order_mstr LEFT JOIN sync_mstr ON order_mstr.om_order_no = "
      "sync_mstr.sm_ticket_id WHERE "
      "om_booked_date BETWEEN ? AND ? AND om_status = ? GROUP BY om_counter_name;";

// One day's sign-ins (the day).
inline constexpr const char *auditLogs = "SELECT adl_who, adl_login_at, adl_logout_at, adl_mode "
                                         "FROM audit_log WHERE adl_create_date = ?";

} // namespace report_sql
